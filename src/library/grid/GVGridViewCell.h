#pragma once
// The view the grid places in each slot: it wraps the item's content view, carries a delete button that shows
// in edit mode, shakes while editing (the whole cell) or while dragged (its content view), passes a highlight
// down to its content's controls, and can hold a second, full-size view to cross-fade to. Cells are recycled
// through the grid's reuse queue: the content view and the delete icon survive reuse; the full-size view, the
// editing state and the delete block do not. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "graphics/Point.h"
#include "graphics/Size.h"
#include "ui/core/View.h"

namespace lumentra::gfx {
class Image;
}

namespace lumentra::ui {
class Button;
}

namespace lumentra::library {

class GVGridViewCell : public ui::View {
public:
    using DeleteBlock = std::function<void(GVGridViewCell&)>;

    explicit GVGridViewCell(const gfx::Rect& frame = gfx::Rect());
    ~GVGridViewCell() override;

    // Held as a subview. A new one takes the old one's frame (the cell's bounds when there was none), stops the
    // content's shake and goes under the delete button.
    const std::shared_ptr<ui::View>& contentView() const { return m_contentView; }
    void setContentView(std::shared_ptr<ui::View> view);

    ui::Button& deleteButton() { return *m_deleteButton; }
    // The button's normal image. With one the button is the image with 50 points more each way, reaching 50
    // points further up and left; without, a 35-point light grey "X".
    std::shared_ptr<const gfx::Image> deleteButtonIcon() const;
    void setDeleteButtonIcon(std::shared_ptr<const gfx::Image> icon);
    // The button's origin in the cell; (−5, −5) at first.
    gfx::Point deleteButtonOffset() const;
    void setDeleteButtonOffset(gfx::Point offset);
    // Run with the cell when the delete button is pressed.
    const DeleteBlock& deleteBlock() const { return m_deleteBlock; }
    void setDeleteBlock(DeleteBlock block) { m_deleteBlock = std::move(block); }

    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }
    void setReuseIdentifier(std::string identifier) { m_reuseIdentifier = std::move(identifier); }

    bool isHighlighted() const { return m_highlighted; }
    // Passed to every control in the content view, at any depth.
    void setHighlighted(bool highlighted);

    bool isEditing() const { return m_editing; }
    void setEditing(bool editing) { setEditing(editing, false); }
    // The delete button fades in or out (0.2 s when animated), the content stops or starts taking touches and
    // the cell starts or stops shaking. Nothing when unchanged.
    void setEditing(bool editing, bool animated);

    // Whether the content view shakes (a dragged cell).
    bool isInShakingMode() const { return m_inShakingMode; }
    void shake(bool on);

    // Full size: a second view the cell can switch to (the grid's two-finger transform).
    const std::shared_ptr<ui::View>& fullSizeView() const { return m_fullSizeView; }
    void setFullSizeView(std::shared_ptr<ui::View> view);
    gfx::Size fullSize() const { return m_fullSize; }
    void setFullSize(gfx::Size size);
    bool isInFullSizeMode() const { return m_inFullSizeMode; }
    uint32_t defaultFullsizeViewResizingMask() const { return m_defaultFullsizeViewResizingMask; }
    void switchToFullSizeMode(bool fullSize);
    // Does nothing.
    void stepToFullsizeWithAlpha(double alpha);

    // Before the cell is handed out again: no full size, no full-size view, not editing, no delete block.
    virtual void prepareForReuse();

    void layoutSubviews() override;
    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::Event& event) override;
    void touchesCancelled(const ui::TouchSet& touches, const ui::Event& event) override;

private:
    void actionDelete();

    std::shared_ptr<ui::View> m_contentView;
    std::shared_ptr<ui::Button> m_deleteButton;
    std::shared_ptr<ui::View> m_fullSizeView;
    DeleteBlock m_deleteBlock;
    std::string m_reuseIdentifier;
    gfx::Size m_fullSize;
    uint32_t m_defaultFullsizeViewResizingMask = 0;
    bool m_highlighted = false;
    bool m_editing = false;
    bool m_inShakingMode = false;
    bool m_inFullSizeMode = false;
};

} // namespace lumentra::library
