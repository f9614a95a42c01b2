// What the reader shares reaches the presenter whole: the passage or the picture, with the book.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/chapter/epubImage.h"
#include "share/core/BookShareElement.h"
#include "share/core/BookSharer.h"
#include "ui/core/View.h"

using namespace lumentra;

namespace {

class RecordingPresenter : public BookSharePresenter {
public:
    void presentElement(const std::shared_ptr<BookShareElement>& element, ui::View& baseView) override
    {
        elements.push_back(element);
        views.push_back(&baseView);
    }
    std::vector<std::shared_ptr<BookShareElement>> elements;
    std::vector<ui::View*> views;
};

} // namespace

TEST(BookSharer, HandsEachElementToThePresenterWithItsView)
{
    auto recording = std::make_shared<RecordingPresenter>();
    BookSharePresenter::install(recording);
    BookSharer sharer;
    BookSharePresenter::install(nullptr);
    EXPECT_EQ(sharer.presenter(), recording) << "a sharer keeps the presenter in force when it was made";
    EXPECT_NE(BookSharer().presenter(), recording);

    ui::View view;
    auto image = epubImage::imageWithSrc("/nowhere/picture.png", 12);
    sharer.shareElement(BookShareElement::elementWithText(u"a passage", nullptr), view);
    sharer.shareElement(BookShareElement::elementWithImage(image, nullptr), view);
    sharer.shareElement(nullptr, view);

    ASSERT_EQ(recording->elements.size(), 2u);
    EXPECT_EQ(recording->elements[0]->selectedText(), u"a passage");
    EXPECT_EQ(recording->elements[0]->selectedImage(), nullptr);
    EXPECT_EQ(recording->elements[1]->selectedImage(), image);
    EXPECT_TRUE(recording->elements[1]->selectedText().empty());
    EXPECT_EQ(recording->views[0], &view);
}
