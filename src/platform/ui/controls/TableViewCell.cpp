/*
 * Builds, lays out and draws one table row, with its labels, picture, accessories and editing
 * pieces. The setters record state and mark the cell for layout, drawing or both. layoutSubviews
 * then takes width from the two edges inward and gives the content view what remains, while
 * drawRect paints the selection colour, the separator and the accessory mark on the cell itself.
 * The editing pieces exist only while they are wanted, and they act on nothing themselves: taps
 * and drags go to the table together with the cell they came from.
 */
#include "ui/controls/TableViewCell.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "graphics/BitmapContext.h"
#include "ui/controls/Button.h"
#include "ui/controls/ImageView.h"
#include "ui/controls/Label.h"
#include "ui/core/Layer.h"
#include "ui/controls/TableView.h"
#include "ui/core/TextDrawing.h"

namespace lumentra::ui {

namespace {

constexpr double kMargin = 10;
// Used twice: layoutSubviews keeps this strip free of content and drawRect centres the mark in a
// box of this width, so the two must change together.
constexpr double kAccessoryWidth = 20;
constexpr gfx::Color kSelectedBlue { 0.02, 0.46, 0.90 };
constexpr gfx::Color kSelectedGray = gfx::Color::withWhite(0.75);
constexpr gfx::Color kSeparator = gfx::Color::withWhite(0.88);
constexpr gfx::Color kDeleteRed { 0.85, 0.12, 0.12 };
constexpr gfx::Color kDetailGray = gfx::Color::withWhite(0.5);

// The handle a finger drags a row by: three grey lines. It passes its touches to the table.
class ReorderControl : public View {
public:
    explicit ReorderControl(TableViewCell& cell)
        : m_cell(cell)
    {
        setOpaque(false);
    }

    void drawRect(gfx::BitmapContext& context, const gfx::Rect&) override
    {
        const gfx::Rect b = bounds();
        context.setFillColor(gfx::Color::withWhite(0.6));
        // Three bars 16 points wide and 2 high, 5 points apart about the middle: in a 44-point row
        // they start at y 16, 21 and 26.
        for (int i = -1; i <= 1; ++i)
            context.fillRect({ std::round(b.midX() - 8), std::round(b.midY() + i * 5 - 1), 16, 2 });
    }

    // The four handlers differ only in the phase they report; the state of the drag is kept in the
    // table, not here.
    void touchesBegan(const TouchSet& touches, const Event&) override
    {
        if (auto* table = tableOf()) table->reorderTouch(m_cell, touches, TableView::ReorderPhase::Began);
    }
    void touchesMoved(const TouchSet& touches, const Event&) override
    {
        if (auto* table = tableOf()) table->reorderTouch(m_cell, touches, TableView::ReorderPhase::Moved);
    }
    void touchesEnded(const TouchSet& touches, const Event&) override
    {
        if (auto* table = tableOf()) table->reorderTouch(m_cell, touches, TableView::ReorderPhase::Ended);
    }
    void touchesCancelled(const TouchSet& touches, const Event&) override
    {
        if (auto* table = tableOf()) table->reorderTouch(m_cell, touches, TableView::ReorderPhase::Cancelled);
    }

private:
    // Looks the table up on each touch and needs the cell to be a direct subview of it. Under any
    // other parent, or none, the cast gives null and the touch is dropped.
    TableView* tableOf() const { return dynamic_cast<TableView*>(m_cell.superview()); }
    // A plain reference, so the control must not be used after its cell is gone; the cell makes it
    // and holds it.
    TableViewCell& m_cell;
};

// The labels have no background, so the selection colour that the cell paints in drawRect shows
// behind the text.
std::shared_ptr<Label> makeLabel(const txt::FontRef& font, const gfx::Color& color)
{
    auto label = std::make_shared<Label>();
    label->setBackgroundColor(std::nullopt);
    label->setOpaque(false);
    label->setFont(font);
    label->setTextColor(color);
    return label;
}

} // namespace

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(gfx::Rect(0, 0, 320, 44))
    , m_style(style)
    , m_reuseIdentifier(std::move(reuseIdentifier))
    , m_contentView(std::make_shared<View>())
    , m_imageView(std::make_shared<ImageView>())
{
    setBackgroundColor(gfx::Color::whiteColor());
    m_contentView->setOpaque(false);
    addSubview(m_contentView);
    m_contentView->addSubview(m_imageView);
    m_textLabel
        = makeLabel(boldSystemFontOfSize(style == TableViewCellStyle::Subtitle ? 18 : 20), gfx::Color::blackColor());
    m_contentView->addSubview(m_textLabel);
    // A Default cell never gets a detail label, so its pointer stays null and each use has to test
    // for that.
    if (style != TableViewCellStyle::Default) {
        m_detailTextLabel = makeLabel(systemFontOfSize(14), kDetailGray);
        m_contentView->addSubview(m_detailTextLabel);
    }
}

TableViewCell::~TableViewCell() = default;

void TableViewCell::setAccessoryType(TableViewCellAccessoryType type)
{
    m_accessoryType = type;
    setNeedsLayout();
    setNeedsDisplay();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> view)
{
    if (view == m_accessoryView) return;
    if (m_accessoryView) m_accessoryView->removeFromSuperview();
    m_accessoryView = std::move(view);
    if (m_accessoryView) addSubview(m_accessoryView);
    setNeedsLayout();
    // The redraw is needed as well as the layout, because drawRect leaves the mark out while an
    // accessory view is set.
    setNeedsDisplay();
}

void TableViewCell::setEditingAccessoryView(std::shared_ptr<View> view)
{
    if (view == m_editingAccessoryView) return;
    if (m_editingAccessoryView) m_editingAccessoryView->removeFromSuperview();
    m_editingAccessoryView = std::move(view);
    if (m_editingAccessoryView) addSubview(m_editingAccessoryView);
    setNeedsLayout();
}

void TableViewCell::setIndentationLevel(int level)
{
    // Negative levels count as 0, so the level alone cannot move the content left.
    m_indentationLevel = std::max(0, level);
    setNeedsLayout();
}

void TableViewCell::setIndentationWidth(double width)
{
    m_indentationWidth = width;
    setNeedsLayout();
}

void TableViewCell::setSelected(bool selected, bool)
{
    if (selected == m_selected) return;
    m_selected = selected;
    updateLabelColors();
    setNeedsDisplay();
}

void TableViewCell::setHighlighted(bool highlighted, bool)
{
    if (highlighted == m_highlighted) return;
    m_highlighted = highlighted;
    updateLabelColors();
    setNeedsDisplay();
}

void TableViewCell::updateLabelColors()
{
    const bool lit = (m_selected || m_highlighted) && m_selectionStyle != TableViewCellSelectionStyle::None;
    // The labels keep the colours the application gave them; the lit look only overrides them while shown.
    static constexpr gfx::Color kWhite = gfx::Color::whiteColor();
    if (lit) {
        m_savedTextColor = m_textLabel->textColor();
        m_textLabel->setTextColor(kWhite);
        if (m_detailTextLabel) {
            m_savedDetailColor = m_detailTextLabel->textColor();
            m_detailTextLabel->setTextColor(kWhite);
        }
    } else {
        if (m_savedTextColor) m_textLabel->setTextColor(*std::exchange(m_savedTextColor, std::nullopt));
        if (m_detailTextLabel && m_savedDetailColor)
            m_detailTextLabel->setTextColor(*std::exchange(m_savedDetailColor, std::nullopt));
    }
}

void TableViewCell::setEditing(bool editing, TableViewCellEditingStyle style, bool reorderable)
{
    m_editing = editing;
    // Leaving edit mode forces the style to None whatever the caller passed, and that sends the
    // code below into the branch that removes the control.
    m_editingStyle = editing ? style : TableViewCellEditingStyle::None;
    if (m_editingStyle != TableViewCellEditingStyle::None && !m_editingControl) {
        m_editingControl = std::make_shared<Button>(ButtonType::Custom);
        m_editingControl->setTitle(m_editingStyle == TableViewCellEditingStyle::Delete ? "\u2212" : "+");
        m_editingControl->setTitleColor(gfx::Color::whiteColor());
        m_editingControl->setBackgroundColorForState(
            m_editingStyle == TableViewCellEditingStyle::Delete ? kDeleteRed : gfx::Color(0.2, 0.65, 0.25));
        // Half of the 22-point side given in layoutSubviews, which makes the control a circle;
        // change both together.
        m_editingControl->layer().setCornerRadius(11);
        // The handler captures the bare cell pointer, so the button must not fire after the cell
        // is destroyed. A cell without a table ignores the tap.
        m_editingControl->addTarget(ControlEventTouchUpInside, [this](Control&) {
            if (m_table) m_table->editingControlTapped(*this);
        });
        addSubview(m_editingControl);
    } else if (m_editingStyle == TableViewCellEditingStyle::None && m_editingControl) {
        // The member is already null when the view leaves its parent, and the temporary pointer
        // keeps the view alive until that call returns.
        std::exchange(m_editingControl, nullptr)->removeFromSuperview();
    }
    if (editing && reorderable && !m_reorderControl) {
        m_reorderControl = std::make_shared<ReorderControl>(*this);
        addSubview(m_reorderControl);
    } else if (!(editing && reorderable) && m_reorderControl) {
        std::exchange(m_reorderControl, nullptr)->removeFromSuperview();
    }
    if (!editing) setShowsDeleteConfirmation(false, {});
    setNeedsLayout();
    // drawRect omits the accessory mark in edit mode, so a change of mode needs a repaint too.
    setNeedsDisplay();
}

// The title is read only when the button is made; a call that hides the button ignores it, which
// is why callers here pass an empty one.
void TableViewCell::setShowsDeleteConfirmation(bool shows, const std::string& title)
{
    m_showsDeleteConfirmation = shows;
    if (shows && !m_confirmButton) {
        m_confirmButton = std::make_shared<Button>(ButtonType::Custom);
        m_confirmButton->setTitle(title);
        m_confirmButton->setTitleColor(gfx::Color::whiteColor());
        m_confirmButton->setBackgroundColorForState(kDeleteRed);
        m_confirmButton->setBackgroundColorForState(gfx::Color(0.65, 0.05, 0.05), ControlStateHighlighted);
        m_confirmButton->layer().setCornerRadius(5);
        m_confirmButton->addTarget(ControlEventTouchUpInside, [this](Control&) {
            if (m_table) m_table->deleteConfirmationTapped(*this);
        });
        addSubview(m_confirmButton);
    } else if (!shows && m_confirmButton) {
        std::exchange(m_confirmButton, nullptr)->removeFromSuperview();
    }
    setNeedsLayout();
}

// Clears only the passing state listed here. Text, picture, accessories, indentation and edit mode
// stay as the last row left them, so whoever fills the cell must set whatever may differ between
// rows.
void TableViewCell::prepareForReuse()
{
    setSelected(false);
    setHighlighted(false);
    setShowsDeleteConfirmation(false, {});
    setAlpha(1);
}

void TableViewCell::layoutSubviews()
{
    const gfx::Rect b = bounds();
    const double height = b.height();
    // left and right bound the space still free; each piece below takes its share, so the order of
    // the steps decides who sits nearest the edge.
    double left = 0, right = b.width();
    if (m_editingControl) {
        left = kEditControlWidth;
        m_editingControl->setFrame({ 6, std::round((height - 22) / 2), 22, 22 });
    }
    if (m_reorderControl) {
        m_reorderControl->setFrame({ b.width() - kReorderControlWidth, 0, kReorderControlWidth, height });
        right -= kReorderControlWidth;
    } else if (View* accessory = m_editing ? m_editingAccessoryView.get() : m_accessoryView.get()) {
        // The view keeps its own size and is only positioned. One 50 points wide in a 320-point
        // cell goes to x 260 and leaves content up to 250, a margin on both sides.
        const gfx::Size size = accessory->bounds().size;
        accessory->setFrame({ std::round(right - kMargin - size.width), std::round((height - size.height) / 2),
            size.width, size.height });
        right -= size.width + 2 * kMargin;
    } else if (!m_editing && m_accessoryType != TableViewCellAccessoryType::None) {
        right -= kAccessoryWidth;
    }
    // Both views can be attached at once, so the one that does not belong to the current mode is
    // hidden.
    if (m_accessoryView) m_accessoryView->setHidden(m_editing);
    if (m_editingAccessoryView) m_editingAccessoryView->setHidden(!m_editing);
    if (m_confirmButton) {
        // The title's width plus 16, but at least 64: a 45-point title gives 64, a 60-point one
        // 76. With the right bound at 320, a 64-point button spans 248 to 312 and the bound moves
        // to 240, 8 points clear on each side.
        const double width = std::max(64.0,
            std::ceil(
                sizeWithFont(m_confirmButton->currentTitle(), m_confirmButton->titleFont(), { 200, height }).width)
                + 16);
        m_confirmButton->setFrame({ right - width - 8, std::round((height - 30) / 2), width, 30 });
        right -= width + 16;
    }
    // The width is held at 0 when the pieces at the edges need more than the cell has.
    m_contentView->setFrame({ left, 0, std::max(0.0, right - left), height });

    const double indent = m_indentationLevel * m_indentationWidth;
    double textX = kMargin + indent;
    if (const auto& image = m_imageView->image()) {
        // The picture keeps its shape, shrunk to the row's height when taller.
        const gfx::Size size = image->size();
        // Shrinks but never enlarges: a 60 by 88 picture in a 44-point row gets scale 0.5 and
        // becomes 30 by 44, so without indentation the text starts at 40.
        const double scale = size.height > height ? height / size.height : 1;
        const double width = std::round(size.width * scale), imageHeight = std::round(size.height * scale);
        m_imageView->setFrame({ indent, std::round((height - imageHeight) / 2), width, imageHeight });
        textX = indent + width + kMargin;
    } else {
        m_imageView->setFrame({});
    }
    const double textWidth = std::max(0.0, m_contentView->bounds().width() - textX - kMargin);
    // An empty detail text counts as none, and the main label then takes the full height and width
    // in every style.
    const bool detail = m_detailTextLabel && !m_detailTextLabel->text().empty();
    if (m_style == TableViewCellStyle::Subtitle && detail) {
        // The two lines, 22 and 18 points high, sit about the middle: a 44-point row puts them at
        // 3 and 25. In rows under 38 points the top is held at 0.
        const double top = std::round(height / 2 - 19);
        m_textLabel->setFrame({ textX, std::max(0.0, top), textWidth, 22 });
        m_detailTextLabel->setFrame({ textX, std::max(0.0, top) + 22, textWidth, 18 });
    } else if ((m_style == TableViewCellStyle::Value1 || m_style == TableViewCellStyle::Value2) && detail) {
        // The main label's share: of 300 points, Value1 gives it 165 and Value2 90, and the detail
        // label gets the rest.
        const double split = std::round(textWidth * (m_style == TableViewCellStyle::Value2 ? 0.3 : 0.55));
        m_textLabel->setFrame({ textX, 0, split, height });
        m_detailTextLabel->setFrame({ textX + split, 0, textWidth - split, height });
        m_detailTextLabel->setTextAlignment(
            m_style == TableViewCellStyle::Value1 ? TextAlignment::Right : TextAlignment::Left);
    } else {
        m_textLabel->setFrame({ textX, 0, textWidth, height });
        if (m_detailTextLabel) m_detailTextLabel->setFrame({});
    }
}

void TableViewCell::drawRect(gfx::BitmapContext& context, const gfx::Rect&)
{
    const gfx::Rect b = bounds();
    // With selection style None the cell still records being selected or highlighted but does not
    // show it.
    const bool lit = (m_selected || m_highlighted) && m_selectionStyle != TableViewCellSelectionStyle::None;
    if (lit) {
        context.setFillColor(m_selectionStyle == TableViewCellSelectionStyle::Gray ? kSelectedGray : kSelectedBlue);
        context.fillRect(b);
    }
    // A cell outside a table draws the line too, in the default grey. It comes after the selection
    // fill, which would otherwise cover it.
    if (!m_table || m_table->separatorStyle() == TableViewCellSeparatorStyle::SingleLine) {
        context.setFillColor(m_table && m_table->separatorColor() ? *m_table->separatorColor() : kSeparator);
        context.fillRect({ b.x(), b.maxY() - 1, b.width(), 1 });
    }
    // An accessory view replaces the mark, and edit mode shows none; layoutSubviews reserves the
    // mark's strip under the same conditions.
    if (m_editing || m_accessoryView || m_accessoryType == TableViewCellAccessoryType::None) return;
    context.setFillColor(lit ? gfx::Color::whiteColor() : gfx::Color::withWhite(0.55));
    // Every type other than Checkmark and None gets the same chevron.
    const char* mark = m_accessoryType == TableViewCellAccessoryType::Checkmark ? "\u2713" : "\u203A";
    drawInViewRect(context, mark, { b.maxX() - kAccessoryWidth - 4, std::round(b.midY() - 13), kAccessoryWidth, 26 },
        boldSystemFontOfSize(20), TextAlignment::Center, 1, LineBreakMode::WordWrap);
}

} // namespace lumentra::ui
