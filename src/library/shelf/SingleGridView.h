#pragma once
// The view inside each cell of the grid shelf: the cover centred at the top, the title below it and the author
// below the title, in light grey bold type on a clear ground, sized for a phone or a tablet (the process-wide
// tablet flag). A folder shows its name over the library's folder cover. Subviews are placed only while a
// book or folder is shown; without one they stay at zero size whatever frame the view gets. Main thread only.
#include <memory>
#include <string>

#include "graphics/Image.h"
#include "ui/core/View.h"

namespace lumentra {

namespace ui {
class ActivityIndicatorView;
class ImageView;
class Label;
} // namespace ui

class EMBook;
class epubFolder;

class SingleGridView : public ui::View {
public:
    explicit SingleGridView(const gfx::Rect& frame = gfx::Rect());
    ~SingleGridView() override;

    const std::shared_ptr<EMBook>& book() const { return m_book; }
    const std::shared_ptr<epubFolder>& folder() const { return m_folder; }
    ui::ImageView& bookCover() { return *m_bookCover; }
    ui::Label& bookTitle() { return *m_bookTitle; }
    ui::Label& bookAuthor() { return *m_bookAuthor; }
    ui::ActivityIndicatorView& activityIndicator() { return *m_activityIndicator; }

    // Shows `book`: its simple cover, name and author, laid out at once. The book already shown with the same
    // name, author and cover changes nothing; the same book whose fields changed since (a pre-opening filled
    // them in) is shown again.
    void setBook(std::shared_ptr<EMBook> book);
    // Shows `folder`: its name over `cover`, no author; the same folder with the same name and cover changes
    // nothing.
    void setFolder(std::shared_ptr<epubFolder> folder, gfx::ImageRef cover);

    void layoutSubviews() override;

private:
    bool shows(const gfx::ImageRef& cover, const std::string& title, const std::string& author) const;
    void show(const gfx::ImageRef& cover, const std::string& title, const std::string& author);
    void placeSubviews();

    std::shared_ptr<EMBook> m_book;
    std::shared_ptr<epubFolder> m_folder;
    std::shared_ptr<ui::ImageView> m_bookCover;
    std::shared_ptr<ui::ActivityIndicatorView> m_activityIndicator;
    std::shared_ptr<ui::Label> m_bookTitle;
    std::shared_ptr<ui::Label> m_bookAuthor;
};

} // namespace lumentra
