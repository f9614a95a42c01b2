#pragma once
// The reading screen: the one screen that owns an open book. Made with a loaded book cache and pushed by the
// shelf that opened it (its owner), it builds the pager of the current orientation, goes to the saved place
// behind a busy overlay and shows the reading surface with itself as the surface's delegate. It saves the place
// every 60 seconds, on leaving, before a rotation to the other orientation family and before a font change; on
// closing it tells its owner and pops itself.
//
// Chapter switches run on one worker of the screen's own, one at a time in the order asked; each holds the
// pager it was asked of and the screen only weakly, and releases the overlay once on the main thread. Only the
// shown pager's critical error counts; it raises the failure alert once, which may mail the book to the
// developers. Without a rendering context the screen reports that the book cannot be opened and closes.
//
// Main thread only (EMBookViewController.cpp: life and saving; ...Switch.cpp: chapter switches and the
// overlay; ...Rotation.cpp: rotation, font change and memory warning; ...Failure.cpp: the failure reports;
// ...Search.cpp: the in-book search and its screen).
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/NotificationCenter.h"
#include "graphics/Color.h"
#include "reader/FontChangeDelegate.h"
#include "reader/dictionary/DictionaryHost.h"
#include "reader/fonts/FontPickerHost.h"
#include "reader/footnotes/FootnoteColors.h"
#include "reader/marks/ContentsListHost.h"
#include "reader/marks/NoteEditorHost.h"
#include "reader/screen/ChapterSwitchWorker.h"
#include "reader/search/SearchHost.h"
#include "renderer/delegate/EMBookViewDelegate.h"
#include "renderer/surface/PageGeometry.h"
#include "share/book/BookSharer.h"
#include "text/Forward.h"
#include "text/Range.h"
#include "ui/controllers/ViewController.h"
#include "ui/mail/MailComposeViewControllerDelegate.h"
#include "ui/presentation/ActionSheetDelegate.h"
#include "ui/presentation/AlertViewDelegate.h"
#include "ui/presentation/PopoverControllerDelegate.h"

namespace lumentra {

namespace fnd {
class Timer;
}
namespace ui {
class ActivityIndicatorView;
class PopoverController;
class View;
} // namespace ui

class CommonBookCache;
class ShadingWindow;
class EMBook;
class EMBookViewDelegateOwner;
class epubBrigtnessController;
class EMChapterTableViewController;
class epubAddNoteController;
class EMEAGLBookView;
class epubContentsElement;
class epubPager;
class epubSearchController;
class SearchSession;

class EMBookViewController : public ui::ViewController,
                             public EMBookViewDelegate,
                             public FontChangeDelegate,
                             public FontPickerHost,
                             public SearchHost,
                             public ui::AlertViewDelegate,
                             public ui::MailComposeViewControllerDelegate,
                             public ui::PopoverControllerDelegate,
                             public ui::ActionSheetDelegate,
                             public DictionaryHost,
                             public ContentsListHost,
                             public NoteEditorHost {
public:
    // Alert tags.
    static constexpr int kFailureAlertTag = 101;
    static constexpr int kNoSurfaceAlertTag = 102;
    static constexpr int kChapterSwitchFailureAlertTag = 104;
    static constexpr double kAutosaveInterval = 60;
    // The configuration value that names the developers' address, and its environment override.
    static constexpr const char* kSupportAddressKey = "LumentraSupportAddress";
    static constexpr const char* kSupportAddressEnvironment = "LUMENTRA_SUPPORT_ADDRESS";

    // A screen over a loaded cache; null without a cache or without its book.
    static std::shared_ptr<EMBookViewController> initWithCache(std::shared_ptr<CommonBookCache> cache);
    ~EMBookViewController() override;

    // Not kept alive.
    void setOwner(std::weak_ptr<EMBookViewDelegateOwner> owner) { m_owner = std::move(owner); }

    // --- State
    const std::shared_ptr<EMBook>& currentBook() const override { return m_currentBook; }
    const std::shared_ptr<CommonBookCache>& cache() const override { return m_cache; }
    const std::vector<std::shared_ptr<epubContentsElement>>& contents() const override { return m_contents; }
    const txt::FontRef& currentFont() const { return m_currentFont; }
    const std::vector<gfx::Color>& possibleTextColors() const { return m_possibleTextColors; }
    const std::vector<gfx::Color>& possibleBackgroundColors() const { return m_possibleBackgroundColors; }
    const std::shared_ptr<epubPager>& portraitPager() const { return m_portraitPager; }
    const std::shared_ptr<epubPager>& landscapePager() const { return m_landscapePager; }
    // The pager of the present orientation family.
    const std::shared_ptr<epubPager>& pager() const override;
    const std::shared_ptr<EMEAGLBookView>& bookView() const { return m_bookView; }
    ui::View* containerView() const { return m_containerView.get(); }
    ui::View* overlayingView() const { return m_overlayingView.get(); }
    ui::View* roundedRectSubcontainer() const { return m_roundedRectSubcontainer.get(); }
    ui::ActivityIndicatorView* activityIndicator() const { return m_activityIndicator.get(); }
    int overlayViewRequestCount() const { return m_overlayViewRequestCount; }
    bool setChapterActive() const { return m_setChapterActive.load(); }
    bool initialized() const { return m_initialized; }
    bool memoryWarning() const { return m_memoryWarning; }
    bool blockInterfaceRotation() const { return m_blockInterfaceRotation; }
    int chapter() const { return m_chapter; }
    bool failureAlertShown() const { return m_failureAlertShown; }
    bool closed() const { return m_closed; }
    // Switches asked for and not yet completed on the main thread.
    int switchesOutstanding() const { return m_switchesOutstanding; }
    // The page geometry this screen uses for orientation `o`.
    PageGeometry geometryFor(ui::InterfaceOrientation o) const;
    // The address mail to the developers goes to.
    static std::string supportAddress();

    // --- Position and closing
    void saveBookState();
    // Stores `pager`'s place (its chapter's read order and the characters before its page) in the book, as
    // saveBookState stores the shown pager's; nothing when the pager is at no chapter yet.
    void setDefaultChapterPositionUsingPager(const epubPager& pager);
    // Whether the surface's pager has laid out every chapter; false without a surface.
    bool bookIsLoad() const;
    void close();

    // --- Chapter switches and the busy overlay
    void setChapterToDefault();
    void setChapter(int chapter) override;
    void setChapter(int chapter, long symbolOffset) override;
    void setChapterWithFilename(const std::string& filename, const std::optional<std::string>& anchor);
    void requestOverlayView();
    void releaseOverlayView();

    // --- Rotation, font change, memory
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) override;
    void willRotateToInterfaceOrientation(ui::InterfaceOrientation orientation, double duration) override;
    void didRotateFromInterfaceOrientation(ui::InterfaceOrientation fromOrientation) override;
    void correctViewForInterfaceOrientation(ui::InterfaceOrientation orientation);
    void recreateBookViewWithFrame(const gfx::Rect& frame, int mode, const std::shared_ptr<epubPager>& pager);
    void fontChangedToFont(const txt::FontRef& font, const std::string& name) override;
    // The font picker goes away (a phone: the modal screen).
    void hideFontPopover() override;
    // The fonts and sizes the font picker offers.
    static const std::vector<std::string>& availableFonts();
    static const std::vector<std::string>& possibleSizes();
    void didReceiveMemoryWarning() override;

    // --- Failures
    void pagerFault(const void* pager);
    void failChapterSwitch();
    void alertViewDidDismissWithButtonIndex(ui::AlertView& alertView, int buttonIndex) override;
    void displayComposerSheet();
    void showOutboxProblem();
    void mailComposeControllerDidFinishWithResult(
        ui::MailComposeViewController& controller, ui::MailComposeResult result, const fnd::Error* error) override;

    // --- The view's life
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // --- EMBookViewDelegate
    void footnoteTappedInPage(EMEAGLPageView& page, const gfx::Rect& rect, const std::string& linksTo) override;
    void fontButtonTapped(EMEAGLButton& button, const gfx::Rect& rect) override;
    void libraryButtonTapped(EMEAGLButton& button, const gfx::Rect& rect) override;
    void searchButtonTapped(EMEAGLButton& button, const gfx::Rect& rect) override;
    void contentsButtonTapped(EMEAGLButton& button, const gfx::Rect& rect) override;
    void brightnessButtonTapped(EMEAGLButton& button, const gfx::Rect& rect) override;
    void addMark(const std::shared_ptr<epubMark>& mark) override;
    void removeMark(const std::shared_ptr<epubMark>& mark) override;
    void customizeNote(const std::shared_ptr<epubLocalNote>& note, txt::Range range, const gfx::Rect& topRect,
        const gfx::Rect& bottomRect) override;
    void searchDictionaryForText(
        const std::u16string& text, const gfx::Rect& topRect, const gfx::Rect& bottomRect) override;
    void translateString(const std::u16string& text) override;
    void shareText(const std::u16string& text, const std::shared_ptr<EMBook>& book, ui::View& baseView) override;
    void shareImage(
        const std::shared_ptr<epubImage>& image, const std::shared_ptr<EMBook>& book, ui::View& baseView) override;
    // What the reader shares from the surface's edit menus goes through it.
    BookSharer& sharer() { return m_sharer; }
    // The on-page buttons are the surface's own to show and hide: a sheet's request to the screen changes nothing.
    void setHUDHidden(bool hidden, EMEAGLPageView& page);
    // --- Following a link and coming back
    void setReturnPosition();
    void showBackButton();
    void hideBackButton();
    void backButtonAction();
    ui::View* backButtonView() const { return m_backButtonView.get(); }
    bool shouldShowBackButton() const { return m_shouldShowBackButton; }
    int backChapter() const { return m_backChapter; }
    long backChapterOffset() const { return m_backChapterOffset; }

    // The brightness panels' notification: the shade takes the new level.
    void brightnessChanged(const fnd::Notification& notification);
    ShadingWindow& shader() const { return *m_shader; }
    void reloadMarksForChapter(
        const std::shared_ptr<epubContentsElement>& chapter, const std::shared_ptr<epubPager>& pager);

    // --- Search (EMBookViewControllerSearch.cpp). Each search runs on a thread of its own that holds the pager
    // and the texts it reads and reaches the screen only through the main thread; hits of a search older than
    // the last newSearch are dropped there.
    void newSearch() override;
    void searchString(const std::u16string& string) override;
    bool searchStringFromSymbol(
        const std::u16string& string, size_t offset, const std::shared_ptr<epubContentsElement>& entry) override;
    // The search itself, on the calling thread: none on the main thread while the shown pager still loads; on
    // any other thread it first waits for it (none when the screen closes or the pager fails meanwhile).
    std::optional<SearchResultList> searchStringWithOptions(const std::u16string& string, unsigned options,
        const std::shared_ptr<epubContentsElement>& entry, size_t offset, int limit);
    void searchCompleted(const SearchResultList* results) override;
    void switchTo(const epubSearchResultRef& result) override;
    void hideSearchPopover() override;
    std::shared_ptr<epubPager> searchPager() const override { return pager(); }
    gfx::Color searchBackgroundColor() const override;
    gfx::Color searchTextColor() const override;
    const std::shared_ptr<epubSearchController>& searchController() const { return m_searchController; }
    const std::shared_ptr<SearchResultList>& lastSearchResults() const { return m_lastSearchResults; }
    const std::shared_ptr<SearchSession>& searchSession() const { return m_searchSession; }
    // A continuation runs.
    bool continuationRunning() const { return m_continuationRunning; }
    // The tablet's search popover while it shows.
    const std::shared_ptr<ui::PopoverController>& searchPopover() const { return m_searchPopover; }
    // --- Tablet popovers (EMBookViewControllerPopovers.cpp). Each is released and forgotten once: when the
    // user dismisses it, when the screen hides it, or when the screen goes.
    const std::shared_ptr<ui::PopoverController>& fontPopover() const { return m_fontPopover; }
    const std::shared_ptr<ui::PopoverController>& brigtnessPopover() const { return m_brigtnessPopover; }
    const std::shared_ptr<epubBrigtnessController>& brigtnessController() const { return m_brigtnessController; }
    // The footnote popovers shown and not yet dismissed.
    const std::vector<std::shared_ptr<ui::PopoverController>>& otherPopovers() const { return m_otherPopovers; }
    void popoverControllerDidDismissPopover(ui::PopoverController& popoverController) override;

    // --- Translation and the dictionary (EMBookViewControllerLookup.cpp). The passage waits in one process-wide
    // slot from translateString until the direction sheet's answer, which lets it go whatever the answer.
    void actionSheetClickedButtonAtIndex(ui::ActionSheet& actionSheet, int buttonIndex) override;
    // The dictionary goes away: its popover (tablet) or its modal screen (phone).
    void hideDictionaryPopover() override;
    const std::shared_ptr<ui::PopoverController>& dictionaryPopover() const { return m_dictionaryPopover; }
    // Whether a passage waits for its direction.
    static bool hasPassageToTranslate();
    // --- The contents, bookmarks and notes list and the note editor (EMBookViewControllerMarks.cpp)
    // The list made for the next showing (each appearance makes a new one).
    const std::shared_ptr<EMChapterTableViewController>& contentsController() const { return m_contentsController; }
    const std::shared_ptr<ui::PopoverController>& chaptersPopover() const { return m_chaptersPopover; }
    const std::shared_ptr<ui::PopoverController>& noteCustomizer() const { return m_noteCustomizer; }
    // The editor shown (tablet popover or phone modal screen), or null.
    std::shared_ptr<epubAddNoteController> noteEditor() const;
    const std::shared_ptr<epubLocalNote>& note() const { return m_note; }
    txt::Range noteRange() const { return m_noteRange; }
    void hideContentsPopover() override;
    void completeNoteCustomizationUseText(const std::string& text, const gfx::Color& color) override;
    void hideCustomizationPopover() override;
    // Where the note editor's popover points: at the top rectangle with the arrow down, left or right when the
    // selection starts below y = 300; else at the bottom rectangle with the arrow up, left or right when there
    // are 300 points below it in the root view; else at the top rectangle with any arrow.
    struct NotePlacement {
        gfx::Rect anchor;
        uint32_t arrows = 0;
    };
    static NotePlacement notePopoverPlacement(const gfx::Rect& topRect, const gfx::Rect& bottomRect, double rootHeight);

    struct Passkey { };
    EMBookViewController(Passkey, std::shared_ptr<CommonBookCache> cache);

private:
    std::shared_ptr<EMBookViewController> self();
    std::weak_ptr<EMBookViewController> weakSelf();
    std::shared_ptr<epubPager>& pagerSlot(ui::InterfaceOrientation orientation);
    std::shared_ptr<epubPager> makePager(ui::InterfaceOrientation orientation);
    void buildBusySquare();
    void paintContainer();
    // Adds a new surface over `pager` to the container (at the back), or reports that none can be made.
    bool installBookView(const gfx::Rect& frame, int mode, const std::shared_ptr<epubPager>& pager);
    // Takes the surface out of the container and frees its GL resources, remembering its HUD and lock.
    void discardBookView();
    void startSwitch(ChapterSwitchRequest request);
    void completeChapterSwitch(const ChapterSwitchResult& result);
    void showNoSurfaceAlert();
    // The close steps without the pop; once.
    bool finishReading();
    // Stops and forgets the timer.
    void stopAutosave();
    // Takes the back button away for good (a font change); it is built again when next needed.
    void removeBackButton();
    // A new search screen (each time the screen is about to show).
    void makeSearchController();
    // A font change: the hits go, their places no longer hold.
    void dropSearchResults();
    // Starts a run of the search on a thread of its own.
    void startSearch(const std::u16string& string, std::shared_ptr<epubContentsElement> entry, size_t offset, int limit,
        bool continuation);
    void searchCompleted(const std::optional<SearchResultList>& results, uint64_t generation, bool continuation);
    // Tablet popovers (EMBookViewControllerPopovers.cpp).
    void presentFontPopover(const gfx::Rect& rect);
    void presentBrightnessPopover(const gfx::Rect& rect);
    void presentFootnotePopover(const std::string& text, const txt::FontRef& font, const gfx::Rect& rect);
    // The book's page colours, for a note or a translation shown over the page.
    FootnoteColors footnoteColors() const;
    // Dismisses (not animated) and lets go of every popover of the screen: its view is leaving.
    void dismissPopovers();
    // A translation shown as footnotes are (EMBookViewControllerLookup.cpp).
    void showTranslation(const std::string& translation);
    // The list's and the editor's share of those two (EMBookViewControllerMarks.cpp); the first answers whether
    // the popover was one of theirs.
    bool marksPopoverDismissed(ui::PopoverController& popoverController);
    void dismissMarksPopovers();
    // A new list for the next showing, 320 × 600.
    void makeContentsController();

    std::weak_ptr<EMBookViewDelegateOwner> m_owner;
    BookSharer m_sharer;
    bool m_initialized = false;
    std::shared_ptr<EMBook> m_currentBook;
    std::shared_ptr<CommonBookCache> m_cache;
    std::shared_ptr<epubPager> m_portraitPager;
    std::shared_ptr<epubPager> m_landscapePager;
    std::atomic<bool> m_setChapterActive { false };
    std::vector<std::shared_ptr<epubContentsElement>> m_contents;
    std::shared_ptr<ui::View> m_containerView;
    std::shared_ptr<ui::View> m_overlayingView;
    std::shared_ptr<ui::View> m_roundedRectSubcontainer;
    std::shared_ptr<ui::ActivityIndicatorView> m_activityIndicator;
    std::shared_ptr<EMEAGLBookView> m_bookView;
    std::vector<gfx::Color> m_possibleTextColors;
    std::vector<gfx::Color> m_possibleBackgroundColors;
    txt::FontRef m_currentFont;
    int m_chapter = 0;
    std::shared_ptr<fnd::Timer> m_autosaveTimer;
    bool m_memoryWarning = false;
    bool m_oldBookHUDHidden = true;
    bool m_oldBookInterfaceOrientationLocked = false;
    bool m_blockInterfaceRotation = false;
    int m_overlayViewRequestCount = 0;
    int m_switchesOutstanding = 0;
    bool m_failureAlertShown = false;
    bool m_noSurfaceAlertShown = false;
    bool m_closed = false;
    std::vector<fnd::ScopedObserver> m_observers;
    ShadingWindow* m_shader = nullptr;
    std::shared_ptr<ui::View> m_backButtonView;
    bool m_shouldShowBackButton = false;
    int m_backChapter = 0;
    long m_backChapterOffset = 0;
    // The place the back button returned to before a link was followed: kept when the link leads nowhere.
    std::optional<std::pair<int, long>> m_backBeforeLink;
    std::shared_ptr<epubSearchController> m_searchController;
    std::shared_ptr<SearchResultList> m_lastSearchResults;
    std::shared_ptr<SearchSession> m_searchSession;
    bool m_continuationRunning = false;
    std::shared_ptr<ui::PopoverController> m_searchPopover;
    // Tablet popovers.
    std::shared_ptr<ui::PopoverController> m_fontPopover;
    std::shared_ptr<ui::PopoverController> m_brigtnessPopover;
    std::shared_ptr<epubBrigtnessController> m_brigtnessController;
    std::vector<std::shared_ptr<ui::PopoverController>> m_otherPopovers;
    std::shared_ptr<ui::PopoverController> m_dictionaryPopover;
    // The list, the note under edit and their tools.
    std::shared_ptr<EMChapterTableViewController> m_contentsController;
    std::shared_ptr<ui::PopoverController> m_chaptersPopover;
    std::shared_ptr<ui::PopoverController> m_noteCustomizer;
    std::weak_ptr<ui::ViewController> m_contentsModal;
    std::weak_ptr<ui::ViewController> m_noteModal;
    std::shared_ptr<epubLocalNote> m_note;
    txt::Range m_noteRange;
    // Let go of once the pagers are aborted; a switch under way ends on its own thread, unwaited for.
    std::unique_ptr<ChapterSwitchWorker> m_switchWorker;
};

} // namespace lumentra
