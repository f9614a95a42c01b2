// The text view: the content size follows the wrapped text and the width, and a long text scrolls.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "text/Font.h"
#include "ui/TestDriver.h"
#include "ui/TextView.h"

using namespace lumentra;
using namespace lumentra::ui;

TEST(TextView, ItsContentSizeFollowsTheTextAndTheWidthAndALongTextScrolls)
{
    TestDriver driver;
    auto view = std::make_shared<TextView>(gfx::Rect(20, 100, 280, 200));
    view->setEditable(false);
    view->setFont(txt::Font::create("CharterC", 16));
    driver.window().addSubview(view);
    EXPECT_EQ(view->contentSize(), gfx::Size(280, 2 * TextView::kMargin));
    view->setText("One line");
    const double oneLine = view->contentSize().height;
    EXPECT_GT(oneLine, 2 * TextView::kMargin);
    std::string longText;
    for (int i = 0; i < 40; ++i) longText += "A sentence that wraps within the box. ";
    view->setText(longText);
    const double tall = view->contentSize().height;
    EXPECT_GT(tall, 200);
    view->setFrame({ 20, 100, 140, 200 });
    driver.runPending();
    EXPECT_GT(view->contentSize().height, tall * 1.5) << "narrower, the text takes more lines";
    EXPECT_EQ(view->contentSize().width, 140);
    driver.drag({ 90, 280 }, { 90, 120 });
    EXPECT_GT(view->contentOffset().y, 100);
    EXPECT_FALSE(view->isEditable());
}
