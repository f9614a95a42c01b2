#pragma once
// A tile of the springboard grid. It carries the reuse identifier its grid recycles it by, a delete mark that
// fades in and out with the grid's editing mode (in a 62 × 62 container that lives beside the tile, in the
// tile's superview, so that it may stand out over the tile's top-left corner and still take taps), a selection
// glow shown briefly after a tap, and the recognizers that report taps, delete-mark taps and drags (a press of
// 1.0 second, then moves, then the release) to its grid. Main thread only.
#include <memory>
#include <string>

#include "graphics/Image.h"
#include "graphics/Point.h"
#include "graphics/Size.h"
#include "ui/core/View.h"

namespace lumentra {

namespace ui {
class GestureRecognizer;
class ImageView;
class LongPressGestureRecognizer;
class TapGestureRecognizer;
} // namespace ui

class epubSpringboardView;

class epubSpringboardElement : public ui::View {
public:
    static constexpr double kDeleteMarkContainerSize = 62;
    static constexpr double kDeleteMarkSize = 22;
    static constexpr double kDeleteMarkOrigin = 20;
    static constexpr double kLongPressDuration = 1.0;
    static constexpr double kTapReportDelay = 0.1;
    static constexpr double kSelectionShownFor = 1.0;
    static constexpr int kSelectionCap = 40;

    explicit epubSpringboardElement(std::string reuseIdentifier);
    ~epubSpringboardElement() override;

    // The shared glow picture ("book_selection@2x.png", stretchable with caps of 40 points), made on first use;
    // null when the bundle lacks it. Any thread.
    static gfx::ImageRef selectionImage();

    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }
    // The grid the tile is in; not kept alive.
    std::shared_ptr<epubSpringboardView> springboardView() const { return m_springboardView.lock(); }
    void setSpringboardView(std::weak_ptr<epubSpringboardView> view) { m_springboardView = std::move(view); }

    bool editing() const { return m_editing; }
    virtual void setEditing(bool editing, bool animated);
    // 0 none (from creation), 1 delete: only a tile of style 1 shows its delete mark while editing.
    int editingStyle() const { return m_editingStyle; }
    void setEditingStyle(int style);

    // The glow's rectangle within the tile; its size follows the tile's until set.
    gfx::Point highlightOffset() const { return m_highlightOffset; }
    gfx::Size highlightSize() const { return m_highlightSize; }
    void setHighlightOffset(gfx::Point offset);
    void setHighlightSize(gfx::Size size);
    void hideSelection();

    // The recognizers' actions.
    void singleTap();
    void longTap(ui::GestureRecognizer& recognizer);
    void deleteMarkTaped(ui::GestureRecognizer& recognizer);

    // For tests and the grid.
    ui::View& deleteMarkContainer() { return *m_deleteMarkContainer; }
    ui::ImageView& deleteMark() { return *m_deleteMark; }
    ui::ImageView& selectionView() { return *m_selectionView; }
    ui::LongPressGestureRecognizer& longPressRecognizer() { return *m_longPress; }
    gfx::Point touchCorrection() const { return m_touchCorrection; }

protected:
    void frameDidChange() override;
    void alphaDidChange() override;
    void didMoveToSuperview() override;

private:
    void placeDeleteMarkAndSelection();
    // The delete mark container's alpha for the present editing state: the tile's alpha while the mark shows.
    double deleteMarkAlpha() const;

    std::string m_reuseIdentifier;
    std::weak_ptr<epubSpringboardView> m_springboardView;
    bool m_editing = false;
    int m_editingStyle = 0;
    gfx::Point m_touchCorrection;
    gfx::Point m_highlightOffset;
    gfx::Size m_highlightSize;
    bool m_customHighlight = false;
    std::shared_ptr<ui::View> m_deleteMarkContainer;
    std::shared_ptr<ui::ImageView> m_deleteMark;
    std::shared_ptr<ui::ImageView> m_selectionView;
    std::shared_ptr<ui::TapGestureRecognizer> m_tap;
    std::shared_ptr<ui::LongPressGestureRecognizer> m_longPress;
};

} // namespace lumentra
