/*
 * Shows either a book or a folder as a cover with two lines of text. setBook and setFolder compare
 * the request with what is displayed, and only a difference reaches show, which fills the subviews
 * and places them. At most one of m_book and m_folder is set, and placeSubviews depends on one
 * being there. Later size changes come in through layoutSubviews and use the same placement.
 */
#include "library/shelf/SingleGridView.h"

#include "engine/book/EMBook.h"
#include "engine/book/ScreenScale.h"
#include "library/service/epubFolder.h"
#include "ui/controls/ActivityIndicatorView.h"
#include "ui/controls/ImageView.h"
#include "ui/controls/Label.h"
#include "ui/core/TextDrawing.h"

namespace lumentra {

namespace {

// Cover size and text sizes for one kind of device. The text sizes serve both as font sizes and as
// label heights.
struct Metrics {
    gfx::Size cover;
    double titleSize;
    double authorSize;
};

constexpr Metrics kPhone { { 60, 85 }, 9, 7 };
constexpr Metrics kTablet { { 85, 120 }, 18, 14 };
constexpr double kGap = 3;

const Metrics& metrics()
{
    return tabletFlag() ? kTablet : kPhone;
}

std::shared_ptr<ui::Label> makeLabel(double size)
{
    auto label = std::make_shared<ui::Label>();
    label->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setBackgroundColor(std::nullopt);
    label->setOpaque(false);
    label->setTextColor(gfx::Color::lightGrayColor());
    label->setFont(ui::boldSystemFontOfSize(size));
    return label;
}

} // namespace

SingleGridView::SingleGridView(const gfx::Rect& frame)
    : ui::View(frame)
    , m_bookCover(std::make_shared<ui::ImageView>())
    , m_activityIndicator(std::make_shared<ui::ActivityIndicatorView>())
    , m_bookTitle(makeLabel(metrics().titleSize))
    , m_bookAuthor(makeLabel(metrics().authorSize))
{
    setOpaque(false);
    addSubview(m_bookCover);
    m_activityIndicator->setFrame({});
    addSubview(m_activityIndicator);
    addSubview(m_bookTitle);
    addSubview(m_bookAuthor);
}

SingleGridView::~SingleGridView() = default;

bool SingleGridView::shows(const gfx::ImageRef& cover, const std::string& title, const std::string& author) const
{
    return m_bookCover->image() == cover && m_bookTitle->text() == title && m_bookAuthor->text() == author;
}

void SingleGridView::show(const gfx::ImageRef& cover, const std::string& title, const std::string& author)
{
    m_bookCover->setImage(cover);
    m_bookTitle->setText(title);
    m_bookAuthor->setText(author);
    placeSubviews();
}

void SingleGridView::setBook(std::shared_ptr<EMBook> book)
{
    // A null book is ignored and leaves the present content in place.
    if (!book) return;
    // The covers are kept by the book, so asking again costs nothing and tells whether the picture changed.
    const gfx::ImageRef cover = book->simpleCover();
    const std::string title = book->bookName(), author = book->authorName();
    if (book == m_book && shows(cover, title, author)) return;
    // The owner is set before show, because placeSubviews returns early while neither book nor
    // folder is held. Clearing the other one keeps the pair exclusive.
    m_book = std::move(book);
    m_folder = nullptr;
    show(cover, title, author);
}

void SingleGridView::setFolder(std::shared_ptr<epubFolder> folder, gfx::ImageRef cover)
{
    if (!folder) return;
    // The author is compared with empty text, since that is what a folder shows.
    if (folder == m_folder && shows(cover, folder->name(), {})) return;
    m_folder = std::move(folder);
    m_book = nullptr;
    show(cover, m_folder->name(), {});
}

void SingleGridView::layoutSubviews()
{
    if (m_book || m_folder) {
        placeSubviews();
        return;
    }
    // The labels follow the view's width; with nothing shown they stay empty.
    m_bookCover->setFrame({});
    m_bookTitle->setFrame({});
    m_bookAuthor->setFrame({});
}

void SingleGridView::placeSubviews()
{
    if (!m_book && !m_folder) return;
    const Metrics& m = metrics();
    const double width = bounds().width();
    // Half the cover's width is taken in whole numbers. On a tablet in a view 100 wide, 85 / 2
    // gives 42, so the cover starts at 50 - 42 = 8. It ends at 120 down, the title takes 123 to
    // 141 and the author 144 to 158.
    const gfx::Rect cover { width / 2 - double(int(m.cover.width) / 2), 0, m.cover.width, m.cover.height };
    m_bookCover->setFrame(cover);
    m_bookTitle->setFrame({ 0, cover.maxY() + kGap, width, m.titleSize });
    m_bookAuthor->setFrame({ 0, m_bookTitle->frame().maxY() + kGap, width, m.authorSize });
}

} // namespace lumentra
