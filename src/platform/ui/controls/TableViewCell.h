#pragma once
// A table's row view. Its content view holds the image view at the left (indented by indentationLevel ×
// indentationWidth) and the text labels after it, laid out by the style; the accessory sits at the right. In
// edit mode the cell shows, as its table tells it, a delete control at the left (the content moves right to
// make room), the red confirming button at the right while a deletion waits to be confirmed, and a reorder
// handle at the right. Selected or highlighted, it shows the platform's blue with white text. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "ui/core/View.h"

namespace lumentra::ui {

class Button;
class ImageView;
class Label;
class TableView;

// The platform's numbers.
enum class TableViewCellStyle { Default = 0, Value1 = 1, Value2 = 2, Subtitle = 3 };
enum class TableViewCellAccessoryType { None = 0, DisclosureIndicator = 1, DetailDisclosureButton = 2, Checkmark = 3 };
enum class TableViewCellEditingStyle { None = 0, Delete = 1, Insert = 2 };
enum class TableViewCellSelectionStyle { None = 0, Blue = 1, Gray = 2 };
enum class TableViewCellSeparatorStyle { None = 0, SingleLine = 1 };

class TableViewCell : public View {
public:
    static constexpr double kEditControlWidth = 32;
    static constexpr double kReorderControlWidth = 32;

    TableViewCell(TableViewCellStyle style, std::string reuseIdentifier);
    ~TableViewCell() override;

    TableViewCellStyle style() const { return m_style; }
    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }

    View& contentView() { return *m_contentView; }
    Label& textLabel() { return *m_textLabel; }
    // Null in the default style, which has no detail.
    Label* detailTextLabel() { return m_detailTextLabel.get(); }
    ImageView& imageView() { return *m_imageView; }

    TableViewCellAccessoryType accessoryType() const { return m_accessoryType; }
    void setAccessoryType(TableViewCellAccessoryType type);
    // A view shown at its own size at the row's right, centred in height, in place of the accessory type's
    // mark; hidden in edit mode. None by default.
    const std::shared_ptr<View>& accessoryView() const { return m_accessoryView; }
    void setAccessoryView(std::shared_ptr<View> view);
    // Shown at the right in edit mode, where the accessory view is hidden; null by default.
    const std::shared_ptr<View>& editingAccessoryView() const { return m_editingAccessoryView; }
    void setEditingAccessoryView(std::shared_ptr<View> view);
    int indentationLevel() const { return m_indentationLevel; }
    void setIndentationLevel(int level);
    // 10 unless set.
    double indentationWidth() const { return m_indentationWidth; }
    void setIndentationWidth(double width);
    TableViewCellSelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(TableViewCellSelectionStyle style) { m_selectionStyle = style; }

    // Selected or highlighted, a cell whose selection style is not None shows the style's colour behind its
    // content and white labels; the table highlights a row while a finger is on it and selects it on a tap.
    // Subclasses that override these call the base.
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted, bool animated = false);

    bool isEditing() const { return m_editing; }
    // The editing look as the table asks for it: the control at the left for `style` (none: no control) and
    // the reorder handle when `reorderable`.
    void setEditing(bool editing, TableViewCellEditingStyle style, bool reorderable);
    bool showsDeleteConfirmation() const { return m_showsDeleteConfirmation; }
    void setShowsDeleteConfirmation(bool shows, const std::string& title);

    // The editing pieces (null when not shown), for the table and tests.
    Button* editingControl() const { return m_editingControl.get(); }
    Button* deleteConfirmationButton() const { return m_confirmButton.get(); }
    View* reorderControl() const { return m_reorderControl.get(); }

    // Called when the table takes the cell from its reuse queue: clears selection and highlight.
    virtual void prepareForReuse();

    void layoutSubviews() override;
    void drawRect(gfx::BitmapContext& context, const gfx::Rect& rect) override;

private:
    friend class TableView;
    void updateLabelColors();

    TableViewCellStyle m_style;
    std::string m_reuseIdentifier;
    std::shared_ptr<View> m_contentView;
    std::shared_ptr<Label> m_textLabel;
    std::shared_ptr<Label> m_detailTextLabel;
    std::shared_ptr<ImageView> m_imageView;
    std::shared_ptr<Button> m_editingControl;
    std::shared_ptr<Button> m_confirmButton;
    std::shared_ptr<View> m_reorderControl;
    std::shared_ptr<View> m_accessoryView;
    std::shared_ptr<View> m_editingAccessoryView;
    TableView* m_table = nullptr;
    // Where the table last placed the cell.
    std::optional<gfx::Rect> m_layoutFrame;
    std::optional<gfx::Color> m_savedTextColor;
    std::optional<gfx::Color> m_savedDetailColor;
    TableViewCellAccessoryType m_accessoryType = TableViewCellAccessoryType::None;
    TableViewCellSelectionStyle m_selectionStyle = TableViewCellSelectionStyle::Blue;
    TableViewCellEditingStyle m_editingStyle = TableViewCellEditingStyle::None;
    int m_indentationLevel = 0;
    double m_indentationWidth = 10;
    bool m_selected = false;
    bool m_highlighted = false;
    bool m_editing = false;
    bool m_showsDeleteConfirmation = false;
};

} // namespace lumentra::ui
