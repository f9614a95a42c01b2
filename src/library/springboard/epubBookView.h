#pragma once
// The tile of one book: its cover (once the book is ready or broken), title and author drawn once into a
// picture of the tile's size at the screen's scale, and a progress bar at the download's progress while the
// book is neither ready nor broken. The picture is drawn again only for another book, another size, when
// "bookInListUpdated" arrives for the book, or when the same book is set again and what the picture shows of it
// has changed (a found book pre-opened: ready, with its cover and title). Main thread only.
#include <memory>
#include <string>

#include "foundation/NotificationCenter.h"
#include "graphics/Image.h"
#include "graphics/Rect.h"
#include "library/springboard/epubSpringboardElement.h"

namespace lumentra {

namespace ui {
class ImageView;
class ProgressView;
} // namespace ui

class EMBook;

class epubBookView : public epubSpringboardElement {
public:
    // The title band's share of the tile's height; the longest titles (UTF-16 units) that leave room for the
    // author on a phone and with the tablet flag.
    static constexpr double kTextBandShare = 0.3;
    static constexpr size_t kPhoneTitleWithAuthor = 16;
    static constexpr size_t kTabletTitleWithAuthor = 24;
    static constexpr double kGlowMargin = 30;

    explicit epubBookView(std::string reuseIdentifier);
    ~epubBookView() override;

    // Set whenever a book tile is made: 2.0 on a tablet-idiom device of scale 2, 1.5 on another tablet-idiom
    // device, 1.0 otherwise. It places the progress bar.
    static double tileFactor();

    const std::shared_ptr<EMBook>& book() const { return m_book; }
    void setBook(std::shared_ptr<EMBook> book);
    void repaint();
    void updateProgresView();
    void bookUpdated();

    const gfx::ImageRef& cachedImage() const { return m_cachedImage; }
    void setCachedImage(gfx::ImageRef image);
    ui::ProgressView* progressView() const { return m_progressView.get(); }
    ui::ImageView& imageView() { return *m_imageView; }
    // Where the cover was drawn (or would be) at the last repaint, in the picture's pixels from its top-left.
    gfx::Rect coverRect() const { return m_coverRect; }
    // The cover's rectangle in its square `box`: the whole box for a square cover, the box's width centred
    // vertically for a wider one, its height centred horizontally for a taller one.
    static gfx::Rect fitCover(const gfx::Rect& box, gfx::Size cover);
    // "Book view for book: <name>".
    std::string description() const;

protected:
    void frameDidChange() override;

private:
    // What the picture was drawn from.
    struct Painted {
        bool showsCover = false;
        gfx::ImageRef cover;
        std::string title;
        std::string author;
        bool operator==(const Painted&) const = default;
    };
    Painted paintedFromBook() const;

    std::shared_ptr<EMBook> m_book;
    Painted m_painted;
    std::shared_ptr<ui::ImageView> m_imageView;
    gfx::ImageRef m_cachedImage;
    std::shared_ptr<ui::ProgressView> m_progressView;
    gfx::Size m_paintedSize;
    gfx::Rect m_coverRect;
    fnd::ScopedObserver m_bookObserver;
};

} // namespace lumentra
