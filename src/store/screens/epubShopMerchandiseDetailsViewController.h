#pragma once
// The screen of one store item: its thumbnail (once it has arrived), name, author and description, and one action
// button; without a thumbnail the name, author and button take the width of the screen. The button
// reads "STRING_READ" when the library holds the item's book (a tap then returns to the bottom of the navigation
// stack and hands the book to the library to open), else "STRING_DOWNLOAD_FOR_FREE", priced or not (what the
// button then does); taking an item hands its download address to the library, with the item's id as
// the book's id, and the screen follows the download with its progress bar until the book is ready or the
// download fails (the library reports a failure itself; the button then comes back). Items cost nothing: there is
// no payment step. Made from its interface file. Main thread only; a library notification from another thread
// fills the view on the main thread.
#include <memory>

#include "foundation/NotificationCenter.h"
#include "ui/controllers/ViewController.h"

namespace lumentra {

namespace ui {
class Button;
class Label;
class ProgressView;
class TextView;
} // namespace ui

class BooksManager;
class epubShopMerchandise;
class epubShopMerchandisesController;
class UIProportionalImageView;

class epubShopMerchandiseDetailsViewController : public ui::ViewController {
public:
    explicit epubShopMerchandiseDetailsViewController(BooksManager& library);
    ~epubShopMerchandiseDetailsViewController() override;

    // The list that opened the screen; not kept alive.
    std::shared_ptr<epubShopMerchandisesController> rootController() const { return m_rootController.lock(); }
    void setRootController(std::weak_ptr<epubShopMerchandisesController> list) { m_rootController = std::move(list); }

    const std::shared_ptr<epubShopMerchandise>& merchandise() const { return m_merchandise; }
    // Shows the item (the same item again changes nothing) and follows its book when the library holds it.
    void setMerchandise(std::shared_ptr<epubShopMerchandise> merchandise);
    // Fills the view from the item and its book in the library; off the main thread it runs there later.
    void updateView();
    // The action button: read the book the library holds, or take the item.
    void buyBook();
    // Ends the modal presentation (a tablet's).
    void quit();
    // The download of the item failed: the button comes back.
    void downloadFailed();

    void loadView() override;
    void viewDidLoad() override;
    // Both orientations on a tablet, as the screen shows over one; upright on a phone.
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) override;

    // The outlets; the interface file connects them.
    std::shared_ptr<UIProportionalImageView> bookThumb;
    std::shared_ptr<ui::Label> author;
    std::shared_ptr<ui::Label> bookName;
    std::shared_ptr<ui::TextView> bookDescription;
    std::shared_ptr<ui::Button> buyButton;
    std::shared_ptr<ui::ProgressView> progressView;

private:
    // updateView on the main thread.
    void fillView();
    // Places the name, author and action column beside the picture, or across the top without one.
    void layOutTitleColumn(bool besidePicture);
    void stopObserving();
    // Fills the view again whenever the library reports on `book`, or on the book that replaced it.
    void observeBook(const void* book);

    BooksManager& m_library;
    std::weak_ptr<epubShopMerchandisesController> m_rootController;
    std::shared_ptr<epubShopMerchandise> m_merchandise;
    fnd::ScopedObserver m_bookObserver;
    fnd::ScopedObserver m_readyObserver;
    fnd::ScopedObserver m_failureObserver;
    fnd::ScopedObserver m_thumbObserver;
};

} // namespace lumentra
