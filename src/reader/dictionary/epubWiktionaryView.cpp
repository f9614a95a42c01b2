/*
 * Builds the whole screen once, in the constructor, and places it in layoutSubviews. It starts in
 * its loading state, with message and spinner showing and the scroll container hidden; the switch
 * to the entry is made from outside, through the accessors. Text height, picture and content size
 * are asked of the controller on each layout, and a tap on the address goes back to it.
 */
#include "reader/dictionary/epubWiktionaryView.h"

#include "foundation/Bundle.h"
#include "reader/dictionary/epubWiktionaryController.h"
#include "ui/controls/ActivityIndicatorView.h"
#include "ui/controls/ImageView.h"
#include "ui/controls/Label.h"
#include "ui/controls/ScrollView.h"
#include "ui/gestures/TapGestureRecognizer.h"
#include "ui/core/TextDrawing.h"

namespace lumentra {

epubWiktionaryView::epubWiktionaryView(const gfx::Rect& frame, epubWiktionaryController& parent)
    : ui::View(frame)
    , m_parent(parent)
    , m_message(std::make_shared<ui::Label>())
    , m_activityIndicator(std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::Gray))
    , m_container(std::make_shared<ui::ScrollView>())
    , m_textView(std::make_shared<ui::ImageView>())
    , m_disclaimer(std::make_shared<ui::Label>())
    , m_wikiURL(std::make_shared<ui::Label>())
{
    setBackgroundColor(gfx::Color::whiteColor());
    m_message->setTextAlignment(ui::TextAlignment::Center);
    m_message->setNumberOfLines(2);
    m_message->setLineBreakMode(ui::LineBreakMode::TailTruncation);
    m_message->setText(fnd::localizedString("STRING_DICTIONARY_LOADING"));
    addSubview(m_message);
    m_activityIndicator->startAnimating();
    addSubview(m_activityIndicator);

    // Hidden until there is an entry to show. It is added after the message and the indicator and
    // fills the view, so once shown it lies over both.
    m_container->setHidden(true);
    m_container->setScrollEnabled(true);
    m_container->setBounces(true);
    addSubview(m_container);
    m_container->addSubview(m_textView);
    m_disclaimer->setText(fnd::localizedString("STRING_DICTIONARY_GO_WIKI"));
    m_disclaimer->setNumberOfLines(2);
    m_disclaimer->setFont(ui::systemFontOfSize(14));
    m_disclaimer->setTextColor(gfx::Color::withWhite(0.33, 1));
    m_container->addSubview(m_disclaimer);
    m_wikiURL->setTextColor(gfx::Color::blueColor());
    m_wikiURL->setTextAlignment(ui::TextAlignment::Left);
    m_wikiURL->setLineBreakMode(ui::LineBreakMode::MiddleTruncation);
    m_wikiURL->setFont(ui::systemFontOfSize(15));
    m_wikiURL->setUserInteractionEnabled(true);
    auto tap = std::make_shared<ui::TapGestureRecognizer>([this](ui::GestureRecognizer&) { m_parent.goWiki(); });
    tap->setNumberOfTapsRequired(1);
    tap->setNumberOfTouchesRequired(1);
    m_wikiURL->addGestureRecognizer(tap);
    m_container->addSubview(m_wikiURL);
}

// With a 320 by 480 view and a text height of 300, the message spans y 180 to 230 and the
// indicator centres on 250. In the container the picture spans 10 to 310, the note 320 to 360 and
// the address 360 to 380.
void epubWiktionaryView::layoutSubviews()
{
    const double w = bounds().width(), h = bounds().height();
    const double textHeight = m_parent.heightForWidth(w);
    m_message->setFrame({ 0, h / 2 - 60, w, 50 });
    m_activityIndicator->setCenter({ w / 2, h / 2 + 10 });
    m_container->setFrame({ 0, 0, w, h });
    m_textView->setFrame({ 0, 10, w, textHeight });
    m_textView->setImage(m_parent.cachedImage());
    m_disclaimer->setFrame({ 10, textHeight + 20, w - 20, 40 });
    m_wikiURL->setFrame({ 10, textHeight + 60, w - 20, 20 });
    m_container->setContentSize(m_parent.contentSize());
}

} // namespace lumentra
