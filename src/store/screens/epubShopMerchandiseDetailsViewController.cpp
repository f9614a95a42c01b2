#include "store/screens/epubShopMerchandiseDetailsViewController.h"

#include "engine/book/BookDownload.h"
#include "engine/book/EMBook.h"
#include "foundation/Bundle.h"
#include "foundation/RunLoop.h"
#include "library/service/BooksManager.h"
#include "library/service/LibraryNotifications.h"
#include "store/catalog/epubShopMerchandise.h"
#include "store/screens/UIProportionalImageView.h"
#include "store/screens/epubShopMerchandiseDetailsViewControllerNib.h"
#include "store/screens/epubShopMerchandisesController.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/controls/Button.h"
#include "ui/controls/Label.h"
#include "ui/controls/NavigationItem.h"
#include "ui/controls/ProgressView.h"
#include "ui/core/Device.h"
#include "ui/textinput/TextView.h"

namespace lumentra {

namespace {

fnd::NotificationCenter& center()
{
    return fnd::NotificationCenter::defaultCenter();
}

} // namespace

epubShopMerchandiseDetailsViewController::epubShopMerchandiseDetailsViewController(BooksManager& library)
    : m_library(library)
{
}

epubShopMerchandiseDetailsViewController::~epubShopMerchandiseDetailsViewController()
{
    stopObserving();
    m_thumbObserver.reset();
}

void epubShopMerchandiseDetailsViewController::loadView()
{
    epubShopMerchandiseDetailsViewControllerNib nib = epubShopMerchandiseDetailsViewControllerNib::load();
    bookThumb = nib.bookThumb;
    author = nib.author;
    bookName = nib.bookName;
    bookDescription = nib.bookDescription;
    buyButton = nib.buyButton;
    progressView = nib.progressView;
    setView(nib.root);
}

void epubShopMerchandiseDetailsViewController::viewDidLoad()
{
    updateView();
    std::weak_ptr<epubShopMerchandiseDetailsViewController> weak
        = std::static_pointer_cast<epubShopMerchandiseDetailsViewController>(shared_from_this());
    buyButton->addTarget(ui::ControlEventTouchUpInside, [weak](ui::Control&) {
        if (auto screen = weak.lock()) screen->buyBook();
    });
    if (ui::Device::currentDevice().isPad()) {
        navigationItem().setRightBarButtonItem(
            std::make_shared<ui::BarButtonItem>(ui::BarButtonSystemItem::Done, [weak](ui::BarButtonItem&) {
                if (auto screen = weak.lock()) screen->quit();
            }));
    }
}

bool epubShopMerchandiseDetailsViewController::shouldAutorotateToInterfaceOrientation(
    ui::InterfaceOrientation orientation)
{
    return ui::Device::currentDevice().isPad() || ViewController::shouldAutorotateToInterfaceOrientation(orientation);
}

void epubShopMerchandiseDetailsViewController::stopObserving()
{
    m_bookObserver.reset();
    m_readyObserver.reset();
    m_failureObserver.reset();
}

void epubShopMerchandiseDetailsViewController::observeBook(const void* book)
{
    std::weak_ptr<epubShopMerchandiseDetailsViewController> weak
        = std::static_pointer_cast<epubShopMerchandiseDetailsViewController>(shared_from_this());
    // Posted on the downloading thread as often as on the main one; the screen is filled on the main thread.
    auto fill = [weak](const fnd::Notification&) {
        fnd::RunLoop::main().performOrRun([weak] {
            if (auto screen = weak.lock()) screen->updateView();
        });
    };
    m_bookObserver = fnd::ScopedObserver(center(), center().addObserver(kBookInListUpdated, book, fill));
    // A finished download leaves the library as a new, ready book in the place of the one it handed out; the
    // library announces it once it is pre-opened.
    m_readyObserver = fnd::ScopedObserver(center(), center().addObserver(kSingleBookUpdate, fill));
}

void epubShopMerchandiseDetailsViewController::setMerchandise(std::shared_ptr<epubShopMerchandise> merchandise)
{
    if (merchandise == m_merchandise) return;
    stopObserving();
    m_thumbObserver.reset();
    m_merchandise = std::move(merchandise);
    updateView();
    if (!m_merchandise) return;
    // A picture that arrives while the screen shows takes its place beside the column.
    m_thumbObserver = fnd::ScopedObserver(center(),
        center().addObserver(kepubShopMerchandiseThumbLoaded, m_merchandise.get(),
            [weak = weak_from_this(), this](const fnd::Notification&) {
                if (weak.lock()) updateView();
            }));
    if (std::shared_ptr<EMBook> book = m_library.bookWithId(m_merchandise->merchandiseId())) observeBook(book.get());
}

void epubShopMerchandiseDetailsViewController::updateView()
{
    // The hop holds the screen weakly: one that has gone by then has nothing to fill.
    fnd::RunLoop::main().performOrRun([this, weak = weak_from_this()] {
        if (const std::shared_ptr<ui::ViewController> screen = weak.lock()) fillView();
    });
}

void epubShopMerchandiseDetailsViewController::fillView()
{
    if (!isViewLoaded() || !m_merchandise) return;
    setTitle(m_merchandise->name());
    bookName->setText(m_merchandise->name());
    author->setText(m_merchandise->author());
    bookDescription->setText(m_merchandise->description());
    gfx::ImageRef picture = m_merchandise->thumb();
    layOutTitleColumn(picture != nullptr);
    bookThumb->setImage(std::move(picture));

    const std::shared_ptr<EMBook> book = m_library.bookWithId(m_merchandise->merchandiseId());
    if (book && book->loadOperation()) {
        buyButton->setHidden(true);
        progressView->setHidden(false);
        progressView->setProgress(book->loadOperation()->progress());
    } else if (book && !book->ready()) {
        buyButton->setHidden(true);
        progressView->setHidden(false);
        progressView->setProgress(1.0);
    } else {
        progressView->setHidden(true);
        buyButton->setHidden(false);
        // No payment step exists: a priced item downloads for free like any other, and its button says so.
        const char* caption = book ? "STRING_READ" : "STRING_DOWNLOAD_FOR_FREE";
        buyButton->setTitle(fnd::localizedString(caption), ui::ControlStateNormal);
    }
}

void epubShopMerchandiseDetailsViewController::layOutTitleColumn(bool besidePicture)
{
    // The name, the author and the action sit beside the picture's square, or take its place when there is no
    // picture; either way they keep the view's right margin.
    using Nib = epubShopMerchandiseDetailsViewControllerNib;
    bookThumb->setHidden(!besidePicture);
    const double left = besidePicture ? Nib::kColumnBesidePicture : Nib::kMargin;
    const double right = view().bounds().width() - Nib::kMargin;
    for (ui::View* column :
        std::initializer_list<ui::View*> { bookName.get(), author.get(), buyButton.get(), progressView.get() }) {
        const gfx::Rect frame = column->frame();
        column->setFrame({ left, frame.minY(), right - left, frame.height() });
    }
}

void epubShopMerchandiseDetailsViewController::buyBook()
{
    if (!m_merchandise) return;
    if (std::shared_ptr<EMBook> book = m_library.bookWithId(m_merchandise->merchandiseId())) {
        ui::NavigationController* navigation = nullptr;
        if (ui::Device::currentDevice().isPad()) {
            quit();
            if (auto list = rootController()) navigation = list->navigationController();
        } else {
            navigation = navigationController();
        }
        if (navigation) navigation->popToRootViewControllerAnimated(false);
        m_library.openBook(book);
        return;
    }
    stopObserving();
    std::weak_ptr<epubShopMerchandiseDetailsViewController> weak
        = std::static_pointer_cast<epubShopMerchandiseDetailsViewController>(shared_from_this());
    // The library names the failed item in its user info; the id is matched by value.
    m_failureObserver = fnd::ScopedObserver(center(),
        center().addObserver(kBookDownloadFailed,
            [weak, itemId = m_merchandise->merchandiseId()](const fnd::Notification& notification) {
                if (notification.userInfo.get(kBookDownloadFailedItemIdKey).asString() != itemId) return;
                if (auto screen = weak.lock()) screen->downloadFailed();
            }));
    std::shared_ptr<EMBook> book
        = m_library.createBookWithURL(m_merchandise->downloadURL(), m_merchandise->merchandiseId());
    if (isViewLoaded()) {
        buyButton->setHidden(true);
        progressView->setHidden(false);
        progressView->setProgress(0);
    }
    if (book) observeBook(book.get());
}

void epubShopMerchandiseDetailsViewController::quit()
{
    // The list may have been popped meanwhile: the screen then ends its own presentation.
    if (auto list = rootController())
        list->dismissModalViewControllerAnimated(true);
    else
        dismissModalViewControllerAnimated(true);
}

void epubShopMerchandiseDetailsViewController::downloadFailed()
{
    stopObserving();
    updateView();
}

} // namespace lumentra
