// The reading screen's tools: a footnote's text over the book or a move to the link's target, and the button
// that brings the reader back from it.
#include "reader/screen/EMBookViewController.h"

#include "engine/book/EMBook.h"
#include "engine/book/epubContentsElement.h"
#include "engine/pager/epubPager.h"
#include "engine/pages/DIZIdaChapter.h"
#include "engine/pages/DIZIdaPage.h"
#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "foundation/Text.h"
#include "graphics/Image.h"
#include "reader/footnotes/epubFullscreeenFootnote.h"
#include "renderer/sheet/EMEAGLPageView.h"
#include "renderer/surface/EMEAGLBookView.h"
#include "text/Font.h"
#include "ui/controls/ImageView.h"
#include "ui/core/Device.h"
#include "ui/gestures/TapGestureRecognizer.h"

namespace lumentra {

namespace {

constexpr double kBackButtonWidth = 270;
constexpr double kBackButtonHeight = 30;

gfx::ImageRef bundleImage(const std::string& name)
{
    const std::string path = fnd::Bundle::main().pathForResource(name, "");
    return path.empty() ? nullptr : gfx::Image::contentsOfFile(path);
}

std::string lastComponent(const std::string& path)
{
    // "text/ch1.xhtml" gives "ch1.xhtml", and a name without a slash is returned whole. Links and
    // contents entries are compared by this part, so differing folders do not matter.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

void EMBookViewController::footnoteTappedInPage(EMEAGLPageView& page, const gfx::Rect& rect, const std::string& linksTo)
{
    const size_t hash = linksTo.find('#');
    // A link that starts with "#" gives an empty name here. One without "#" is taken whole,
    // because substr accepts npos as a length.
    std::string fileName = lastComponent(linksTo.substr(0, hash));
    std::shared_ptr<epubContentsElement> tappedEntry;
    if (const DIZIdaPageRef& shown = page.activeIPadPage())
        if (auto chapter = shown->chapter()) tappedEntry = chapter->info();

    if (hash == std::string::npos) {
        // A link without an anchor can only be a move, never a note. The first entry with the same
        // file name wins, and a link that matches none does nothing.
        for (const auto& entry : m_contents) {
            if (!entry->fileName() || lastComponent(*entry->fileName()) != fileName) continue;
            // The return position must be taken before setChapter, while the pager still describes
            // the page the reader is leaving.
            setReturnPosition();
            setChapter(entry->readOrder());
            // The button is not shown yet. completeChapterSwitch reads this flag once the new
            // place is ready and shows the button then.
            m_shouldShowBackButton = true;
            return;
        }
        return;
    }
    const std::string anchor = linksTo.substr(hash + 1);
    std::string target = linksTo;
    // "#id" names a place in the tapped page's own file.
    if (hash == 0 && tappedEntry && tappedEntry->fileName()) {
        fileName = lastComponent(*tappedEntry->fileName());
        // For "#n5" tapped in "text/ch2.xhtml" the file name becomes "ch2.xhtml" and the target
        // "ch2.xhtml#n5".
        target = fileName + linksTo;
    }
    std::optional<std::u16string> text;
    if (const std::shared_ptr<epubPager>& shownPager = pager(); shownPager && tappedEntry)
        text = shownPager->textForFootmark(target, *tappedEntry);
    // The note as the reader reads it: without the markup's indentation around it. A note with nothing to read
    // is no note: the link is followed, as one without a note is.
    if (text) text = fnd::trimWhitespace(*text);
    if (text && !text->empty()) {
        const txt::FontRef font = m_currentFont ? m_currentFont : txt::Font::create("CharterC", 16);
        if (ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad) {
            presentFootnotePopover(fnd::toUtf8(*text), font, rect);
            return;
        }
        // The book view holds it while it shows.
        epubFullscreeenFootnote::initWithText(fnd::toUtf8(*text), font, m_bookView.get(), footnoteColors());
        return;
    }
    // The old way back is put aside before setReturnPosition overwrites it. If the book turns out
    // to lack the target, completeChapterSwitch puts this pair back.
    m_backBeforeLink = std::pair { m_backChapter, m_backChapterOffset };
    setReturnPosition();
    setChapterWithFilename(fileName, anchor);
    m_shouldShowBackButton = true;
}

void EMBookViewController::setHUDHidden(bool, EMEAGLPageView&) { }

void EMBookViewController::setReturnPosition()
{
    const std::shared_ptr<epubPager>& shownPager = pager();
    if (!shownPager) return;
    epubPager::EntryRef entry;
    long offset = 0;
    // Without a pager, or when it can name no chapter, the earlier return position stays as it
    // was.
    if (!shownPager->getCurrentChapterDescription(entry, offset) || !entry) return;
    m_backChapter = entry->readOrder();
    m_backChapterOffset = offset;
}

void EMBookViewController::showBackButton()
{
    if (!m_containerView) return;
    ui::View& root = view();
    // The view is built at the first showing and then only hidden and shown. Its picture is
    // therefore chosen once, and chosen anew only after removeBackButton has dropped the view.
    if (!m_backButtonView) {
        const bool dark
            = m_currentBook->bgColor().red + m_currentBook->bgColor().green + m_currentBook->bgColor().blue < 1.5;
        const std::string language = fnd::Bundle::main().language() == "ru" ? "ru" : "en";
        auto button = std::make_shared<ui::ImageView>(gfx::Rect(0, 0, kBackButtonWidth, kBackButtonHeight));
        button->setImage(bundleImage("footnoteBackMenu_" + language + (dark ? "_inverted" : "") + ".png"));
        button->setBackgroundColor(std::nullopt);
        button->setOpaque(false);
        button->setUserInteractionEnabled(true);
        std::weak_ptr<EMBookViewController> weak = weakSelf();
        // Two zones of 135 by 80 split the button, starting at x 0 and x 135. They reach 25 above
        // and below its height of 30. The left one goes back, the right one only hides the button.
        for (int half = 0; half < 2; ++half) {
            auto zone = std::make_shared<ui::View>(
                gfx::Rect(half * kBackButtonWidth / 2, -25, kBackButtonWidth / 2, kBackButtonHeight + 50));
            zone->setBackgroundColor(std::nullopt);
            // The screen owns the button and through it this handler, so a strong reference would
            // keep the screen alive for good.
            auto tap = std::make_shared<ui::TapGestureRecognizer>([weak, half](ui::GestureRecognizer&) {
                auto alive = weak.lock();
                if (!alive) return;
                if (half == 0)
                    alive->backButtonAction();
                else
                    alive->hideBackButton();
            });
            zone->addGestureRecognizer(tap);
            button->addSubview(zone);
        }
        m_backButtonView = button;
        root.addSubview(button);
    }
    root.bringSubviewToFront(m_backButtonView.get());
    // The centre is set at each showing, since the root view may have changed size since the last
    // one. It lies 20 above the bottom edge.
    m_backButtonView->setCenter({ root.bounds().width() / 2, root.bounds().height() - 20 });
    m_backButtonView->setHidden(false);
    if (m_bookView) m_bookView->setBottomIndicationHidden(true);
}

void EMBookViewController::hideBackButton()
{
    if (m_backButtonView) m_backButtonView->setHidden(true);
    if (m_bookView) m_bookView->setBottomIndicationHidden(false);
}

void EMBookViewController::backButtonAction()
{
    hideBackButton();
    // m_shouldShowBackButton is left alone here, so going back does not itself bring the button up
    // again.
    setChapter(m_backChapter, m_backChapterOffset);
}

void EMBookViewController::removeBackButton()
{
    // With no button there is nothing to undo, and the bottom indication keeps its state.
    // Otherwise it must be shown again, because showBackButton had hidden it.
    if (!m_backButtonView) return;
    m_backButtonView->removeFromSuperview();
    m_backButtonView.reset();
    if (m_bookView) m_bookView->setBottomIndicationHidden(false);
}

} // namespace lumentra
