#pragma once
// One row of the bookmarks or notes list: the chapter title and the book page number on top, the mark's excerpt
// laid out by the layout engine in the reading font and colour, a note's text, and the creation date at the
// bottom right, on a swatch of the note's colour for a note. The row is drawn once into a bitmap at the screen's
// pixel scale and shown as an image; its height comes from the same layout, so a row is measured without being
// drawn.
//
// The drawn image belongs to four things: the mark, the laid-out chapter (or none), the width and the book page
// number of the mark's page. A cell given the same four again keeps its layout and image; a change of any of
// them (a chapter laid out since, a new width, the book numbered) lays the row out and draws it again. Until the
// chapter is laid out and the book numbered (page number above 0), a spinner stands where the page number goes;
// a mark past the chapter's last page has no page label. Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/layout/QVFrame.h"
#include "engine/marks/epubMark.h"
#include "engine/pages/DIZIdaChapter.h"
#include "graphics/Image.h"
#include "reader/marks/EMAnyContentsCell.h"
#include "ui/controls/TableViewCell.h"

namespace lumentra {

namespace fnd {
class DateFormatter;
}
namespace ui {
class ActivityIndicatorView;
class ImageView;
} // namespace ui

class EMBookmarksCell : public ui::TableViewCell, public EMAnyContentsCell {
public:
    explicit EMBookmarksCell(std::string reuseIdentifier);
    ~EMBookmarksCell() override;

    // The process-wide formatter of the dates ("dd.MM HH:mm", local time), made on first use.
    static fnd::DateFormatter& sharedDateFormatter();
    // Rows laid out and drawn by every cell of the process so far (for measurements).
    static uint64_t layoutCount();
    static uint64_t drawCount();

    // `chapter` is the mark's laid-out chapter, or null while the pager has not laid it out; `width` in points.
    void setMark(const epubMarkRef& mark, const DIZIdaChapterRef& chapter, double width);
    const epubMarkRef& mark() const { return m_mark; }
    const DIZIdaChapterRef& chapter() const { return m_chapter; }
    double width() const { return m_width; }

    // In pixels: measures the row for a width of `pixelWidth` pixels (stored as the pixel height).
    void calculateHeightForWidth(double pixelWidth);
    void createDescripionFrameWithWidth(double pixelWidth);
    void repaintWithWidth(double pixelWidth);
    // Draws the row when it is out of date and shows the image.
    void repaint();
    // In points; 0 without a mark.
    double height() const override;
    void layoutSubviews() override;
    // In pixels.
    double pixelHeight() const { return m_height; }
    const gfx::ImageRef& cachedImage() const { return m_cachedImage; }
    bool needsRepaint() const { return m_needsRepaint; }
    // Shown while the page number is not known yet.
    ui::ActivityIndicatorView* activityIndicator() const { return m_activityIndicator.get(); }
    ui::ImageView& cellView() const { return *m_cellView; }

    // The page label ("Page 12"), or empty while none is drawn (chapter not laid out, not numbered, or a place
    // past the chapter's last page).
    std::string pageLabel() const;
    // Where the date label was drawn, in pixels of the image (the swatch of a note); null before a drawing.
    const gfx::Rect& dateRect() const { return m_dateRect; }

private:
    void updateIndicator();

    epubMarkRef m_mark;
    DIZIdaChapterRef m_chapter;
    int m_pageNumber = -1;
    double m_width = 0;
    double m_height = 0;
    double m_scale = 1;
    std::shared_ptr<ui::ImageView> m_cellView;
    gfx::ImageRef m_cachedImage;
    bool m_needsRepaint = true;
    std::shared_ptr<ui::ActivityIndicatorView> m_activityIndicator;
    QVFrameRef m_descriptionFrame;
    gfx::Rect m_dateRect;
};

} // namespace lumentra
