#pragma once
// The dictionary screen: looks the selected text up (epubWiktionaryRequest) when its view has loaded and shows
// the first entry's text as a picture with the entry's address under it, or a message when the lookup fails or
// finds nothing. With more than one entry a back/forward segment pair on the right of the navigation bar pages
// through them; a Done button on the left asks the host to close the screen. A tap on the address opens it in
// the system's browser, when it is a web address (http or https).
//
// The entry's text is laid out and drawn once per width into a bitmap of (width × scale) × h pixels, shown as
// an image of that scale, so that it is (width) × (h / scale) points; its height has no limit. The controller
// cancels its lookup when it goes away, so a late reply reaches nothing. Main thread only.
#include <memory>
#include <string>

#include "graphics/Image.h"
#include "graphics/Size.h"
#include "reader/dictionary/epubWitionaryRequestDelegate.h"
#include "ui/controllers/ViewController.h"

namespace lumentra {

namespace ui {
class SegmentedControl;
}
class DictionaryHost;
class epubWiktionaryPage;
class epubWiktionaryRequest;
class epubWiktionaryView;

class epubWiktionaryController : public ui::ViewController, public epubWitionaryRequestDelegate {
public:
    // `parent` (not kept alive) outlives the controller or cancels it first.
    epubWiktionaryController(std::u16string text, DictionaryHost* parentController);
    ~epubWiktionaryController() override;

    // The popover size: at least 320 × 320, else the text's width by its height plus 90 points.
    gfx::Size contentSize() const;
    // The text's height in points at `width` (laid out again when the width changed by a point or more); 0
    // below 100 points or before the lookup completed.
    double heightForWidth(double width);
    const gfx::ImageRef& cachedImage() const { return m_cachedImage; }
    gfx::Size cachedImageSize() const { return m_cachedImageSize; }
    // Opens the current entry's address in the browser when it is an http or https address; any other is refused.
    void goWiki();
    // A tap on segment 0 (back) or 1 (forward).
    void segmentAction(int segment);
    void repaintCachedImage();

    const std::shared_ptr<epubWiktionaryRequest>& request() const { return m_request; }
    const std::shared_ptr<epubWiktionaryPage>& currentPage() const { return m_currentPage; }
    int currentPageIndex() const { return m_currentPageIndex; }
    // Null until there is more than one entry.
    ui::SegmentedControl* pagesSwitch() const { return m_pagesSwitch.get(); }
    epubWiktionaryView* wiktionaryView() const;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

    void requestCompleted(epubWiktionaryRequest& request) override;
    void requestFailed(epubWiktionaryRequest& request, const fnd::Error& error) override;

private:
    void addNavigationSegmentButton();
    void showPage(int index);

    std::u16string m_searchText;
    DictionaryHost* m_parentController;
    std::shared_ptr<epubWiktionaryRequest> m_request;
    std::shared_ptr<epubWiktionaryPage> m_currentPage;
    int m_currentPageIndex = 0;
    std::shared_ptr<ui::SegmentedControl> m_pagesSwitch;
    gfx::ImageRef m_cachedImage;
    gfx::Size m_cachedImageSize;
};

} // namespace lumentra
