#pragma once
// One hit in the search list: the chapter's title at the top left in grey, the book page of the hit at the top
// right, and the excerpt with the hit underlined below them, drawn once at the screen's pixel scale into an
// image that fills the row. The row keeps the excerpt's layout until its record or width changes, and draws
// again only then. Main thread only.
#include <memory>

#include "engine/layout/QVFrame.h"
#include "engine/pages/epubSearchResult.h"
#include "graphics/Image.h"
#include "ui/controls/TableViewCell.h"

namespace lumentra {

namespace ui {
class ImageView;
}
class epubSearchController;

class epubSearchViewCell : public ui::TableViewCell {
public:
    explicit epubSearchViewCell(std::string reuseIdentifier);
    ~epubSearchViewCell() override;

    // Not kept alive.
    epubSearchController* controller() const { return m_controller; }
    void setController(epubSearchController* controller) { m_controller = controller; }

    const epubSearchResultRef& searchResult() const { return m_searchResult; }
    // Takes the record for a row `width` points wide (a row narrower than 10 points keeps what it has) and
    // marks the row to be drawn again.
    void setSearchResult(epubSearchResultRef result, double width);
    // The row's height in pixels for `pixelWidth`: the excerpt's lines and 40 × scale around them.
    double heightForWidth(double pixelWidth);
    // In points.
    double height() const;
    void setHeight(double pixelHeight) { m_height = pixelHeight; }
    double pixelWidth() const { return m_width; }
    double pixelHeight() const { return m_height; }

    // Draws the row when it is marked.
    void repaint();
    bool needsRepaint() const { return m_needsRepaint; }
    void createDescriptionFrameForWidth(double pixelWidth);
    void repaintCachedImage();

    ui::ImageView& cellImage() { return *m_cellImage; }
    const gfx::ImageRef& cachedImage() const { return m_cachedImage; }
    // The page label drawn last ("" when the hit's page is not known).
    const std::string& pageLabel() const { return m_pageLabel; }

private:
    epubSearchController* m_controller = nullptr;
    epubSearchResultRef m_searchResult;
    double m_width = 0;
    double m_height = 0;
    std::shared_ptr<ui::ImageView> m_cellImage;
    gfx::ImageRef m_cachedImage;
    bool m_needsRepaint = false;
    QVFrameRef m_descriptionFrame;
    std::string m_pageLabel;
};

} // namespace lumentra
