/*
 * Keeps a font, a text colour and a background colour in step with three wheels and paints a
 * sample with them. The constructor turns the starting values into wheel rows; loadView builds the
 * views and makes this object the picker's data source and delegate; didSelectRow then updates the
 * current choice as the wheels turn. fontSelected compares the rows with the opening ones before
 * it hands anything on. Layout has two routes: setViewSize for a given size, such as a popover's,
 * and correctViewForInterfaceOrientation for devices other than tablets.
 */
#include "reader/fonts/FontPickerView.h"

#include <cstdlib>

#include "engine/book/EMBook.h"
#include "foundation/Bundle.h"
#include "foundation/KeyedArchive.h"
#include "reader/FontChangeDelegate.h"
#include "reader/fonts/FontPickerHost.h"
#include "text/Font.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/core/Device.h"
#include "ui/controls/Label.h"
#include "ui/controls/PickerView.h"
#include "ui/presentation/PopoverController.h"
#include "ui/core/TextDrawing.h"
#include "ui/controls/Toolbar.h"

namespace lumentra {

namespace {

// Wheel numbers as the picker passes them, below the 3 that numberOfComponentsInPickerView
// returns. numberOfRowsInComponent and didSelectRow treat whatever is neither font nor size as the
// colour wheel, so a fourth wheel would need its own branch there.
constexpr int kFontWheel = 0;
constexpr int kSizeWheel = 1;
constexpr int kColorWheel = 2;

// Exact on all four components, with no tolerance: a colour that differs only in alpha is no
// match.
bool sameColor(const fnd::ColorComponents& a, const gfx::Color& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

fnd::ColorComponents componentsOf(const gfx::Color& c)
{
    return { c.red, c.green, c.blue, c.alpha };
}

// A row: one label at (3, 3), two points short of the row on each side.
std::shared_ptr<ui::View> rowView(std::shared_ptr<ui::View> reusing, double width)
{
    // A row is reused only when its first subview is a label, which viewForRow relies on for its
    // static_cast.
    if (reusing && !reusing->subviews().empty() && dynamic_cast<ui::Label*>(reusing->subviews()[0].get()))
        return reusing;
    auto row = std::make_shared<ui::View>(gfx::Rect(0, 0, width, 40));
    auto label = std::make_shared<ui::Label>(gfx::Rect(3, 3, width - 6, 34));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setBackgroundColor(std::nullopt);
    label->setFont(ui::boldSystemFontOfSize(15));
    label->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    row->addSubview(label);
    return row;
}

} // namespace

FontPickerView::FontPickerView(FontPickerHost* bookController, std::shared_ptr<EMBook> book,
    const std::string& initialFontName, double fontSize, std::vector<std::string> availableFonts,
    std::vector<std::string> possibleSizes, std::vector<gfx::Color> possibleTextColors,
    std::vector<gfx::Color> possibleBackgroundColors)
    : m_bookController(bookController)
    , m_book(std::move(book))
    , m_currentFont(txt::Font::create(initialFontName, fontSize))
    , m_availableFonts(std::move(availableFonts))
    , m_possibleSizes(std::move(possibleSizes))
    , m_possibleTextColors(std::move(possibleTextColors))
    , m_possibleBackgroundColors(std::move(possibleBackgroundColors))
{
    for (size_t i = 0; i < m_availableFonts.size(); ++i)
        if (m_availableFonts[i] == initialFontName) {
            m_initialFontIndex = int(i);
            break;
        }
    // Sizes are compared as whole numbers: 14.7 becomes 14 and matches the entry "14". The first
    // match wins, here and in the other two searches.
    for (size_t i = 0; i < m_possibleSizes.size(); ++i)
        if (std::atoi(m_possibleSizes[i].c_str()) == int(fontSize)) {
            m_initialSizeIndex = int(i);
            break;
        }
    if (m_book) {
        const fnd::ColorComponents text = m_book->textColor();
        for (size_t i = 0; i < m_possibleTextColors.size(); ++i)
            if (sameColor(text, m_possibleTextColors[i])) {
                m_initialColorIndex = int(i);
                break;
            }
    }
    // One row number picks from both colour lists, so they must be in the same order. The checks
    // cover an empty list and a background list shorter than the text colours; the colour then
    // keeps its default value.
    if (size_t(m_initialColorIndex) < m_possibleTextColors.size())
        m_currentTextColor = m_possibleTextColors[size_t(m_initialColorIndex)];
    if (size_t(m_initialColorIndex) < m_possibleBackgroundColors.size())
        m_currentBackgroundColor = m_possibleBackgroundColors[size_t(m_initialColorIndex)];
}

FontPickerView::~FontPickerView()
{
    // The picker was given plain pointers to this object and is shared with the view tree, so it
    // may live longer. Clearing them stops calls into a destroyed object; if loadView never ran
    // there is no picker.
    if (m_pickerView) {
        m_pickerView->setDataSource(nullptr);
        m_pickerView->setDelegate(nullptr);
    }
}

void FontPickerView::loadView()
{
    m_container = std::make_shared<ui::View>(gfx::Rect(0, 0, 320, 480));
    m_container->setBackgroundColor(gfx::Color::blackColor());
    m_toolbar = std::make_shared<ui::Toolbar>();
    m_toolbar->setBarStyle(ui::BarStyle::Black);
    m_toolbar->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    m_fontTestLabel = std::make_shared<ui::Label>();
    m_fontTestLabel->setNumberOfLines(6);
    m_fontTestLabel->setTextAlignment(ui::TextAlignment::Center);
    m_fontTestLabel->setText(fnd::localizedString("STRING_PANGRAM"));
    m_container->addSubview(m_toolbar);
    m_container->addSubview(m_fontTestLabel);
    paintSample();

    m_pickerView = std::make_shared<ui::PickerView>();
    m_pickerView->setAutoresizingMask(ui::ViewAutoresizingFlexibleRightMargin);
    m_pickerView->setShowsSelectionIndicator(true);
    m_pickerView->setDataSource(this);
    m_pickerView->setDelegate(this);
    m_pickerView->selectRow(m_initialFontIndex, kFontWheel, false);
    m_pickerView->selectRow(m_initialSizeIndex, kSizeWheel, false);
    m_container->addSubview(m_pickerView);

    m_toolbar->setItems({ std::make_shared<ui::BarButtonItem>(
                              ui::BarButtonSystemItem::Cancel, [this](ui::BarButtonItem&) { hideController(); }),
        std::make_shared<ui::BarButtonItem>(ui::BarButtonSystemItem::FlexibleSpace, nullptr),
        std::make_shared<ui::BarButtonItem>(
            ui::BarButtonSystemItem::Done, [this](ui::BarButtonItem&) { fontSelected(); }) });

    // Added last, so it lies over the toolbar; with touches off it does not take those meant for
    // the toolbar.
    m_titleLabel = std::make_shared<ui::Label>(gfx::Rect(80, 0, 160, 44));
    m_titleLabel->setFont(ui::boldSystemFontOfSize(20));
    m_titleLabel->setTextColor(gfx::Color::whiteColor());
    m_titleLabel->setText(fnd::localizedString("STRING_PICK_FONT"));
    m_titleLabel->setTextAlignment(ui::TextAlignment::Center);
    m_titleLabel->setBackgroundColor(std::nullopt);
    m_titleLabel->setUserInteractionEnabled(false);
    m_container->addSubview(m_titleLabel);
    setView(m_container);
    setViewSize(m_viewSize);
}

void FontPickerView::setPopoverController(const std::shared_ptr<ui::PopoverController>& popover)
{
    if (popover == m_popoverController.lock()) return;
    m_popoverController = popover;
    if (popover) setViewSize(popover->popoverContentSize());
}

void FontPickerView::setViewSize(gfx::Size size)
{
    // Kept even before the view exists, because loadView ends by applying it: a popover set early
    // still decides the first layout.
    m_viewSize = size;
    if (!m_container) return;
    const double w = size.width, h = size.height;
    m_container->setFrame({ 0, 0, w, h });
    // Bar, sample and wheels are stacked at fixed heights, 44 + 200 + 217 = 461 points; only their
    // width follows the size.
    m_toolbar->setFrame({ 0, 0, w, 44 });
    m_fontTestLabel->setFrame({ 0, 44, w, 200 });
    m_pickerView->setFrame({ 0, 244, w, 217 });
}

void FontPickerView::correctViewForInterfaceOrientation(ui::InterfaceOrientation orientation)
{
    if (ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad || !m_container) return;
    const bool landscape = ui::isLandscape(orientation);
    // In portrait the wheels start at 460 - 216 = 244 and the sample gets 244 - 44 = 200 points;
    // in landscape they start at 300 - 180 = 120 and the sample gets 76.
    const double w = landscape ? 480 : 320, h = landscape ? 300 : 460, pickerHeight = landscape ? 180 : 216;
    m_viewSize = { w, h };
    m_container->setFrame({ 0, 0, w, h });
    m_toolbar->setFrame({ 0, 0, w, 44 });
    m_pickerView->setFrame({ 0, h - pickerHeight, w, pickerHeight });
    m_fontTestLabel->setFrame({ 0, 44, w, h - pickerHeight - 44 });
    m_titleLabel->setFrame({ w / 4, 0, w / 2, 44 });
}

void FontPickerView::viewWillAppear(bool)
{
    m_pickerView->selectRow(m_initialFontIndex, kFontWheel, false);
    m_pickerView->selectRow(m_initialSizeIndex, kSizeWheel, false);
    m_pickerView->selectRow(m_initialColorIndex, kColorWheel, false);
    correctViewForInterfaceOrientation(ui::Device::currentDevice().orientation());
}

void FontPickerView::willRotateToInterfaceOrientation(ui::InterfaceOrientation orientation, double)
{
    correctViewForInterfaceOrientation(orientation);
}

void FontPickerView::hideController()
{
    if (m_bookController) m_bookController->hideFontPopover();
}

void FontPickerView::fontSelected()
{
    // The rows are read from the wheels, while the font and colours sent on are those didSelectRow
    // last stored.
    const int font = m_pickerView->selectedRowInComponent(kFontWheel);
    const int size = m_pickerView->selectedRowInComponent(kSizeWheel);
    const int color = m_pickerView->selectedRowInComponent(kColorWheel);
    if (font == m_initialFontIndex && size == m_initialSizeIndex && color == m_initialColorIndex) {
        hideController();
        return;
    }
    // The colours are stored before the delegate hears of the font, so a delegate that reads the
    // book then finds the new ones. A changed colour alone also reaches it, with the font
    // unchanged.
    if (m_book) {
        m_book->setTextColor(componentsOf(m_currentTextColor));
        m_book->setBgColor(componentsOf(m_currentBackgroundColor));
    }
    // The font resolves to a face for any name, so a font always goes out.
    if (m_delegate && m_currentFont && size_t(font) < m_availableFonts.size())
        m_delegate->fontChangedToFont(m_currentFont, m_availableFonts[size_t(font)]);
    hideController();
}

int FontPickerView::numberOfRowsInComponent(ui::PickerView&, int component)
{
    switch (component) {
    case kFontWheel:
        return int(m_availableFonts.size());
    case kSizeWheel:
        return int(m_possibleSizes.size());
    default:
        // The shorter list sets the count, so viewForRow can index both by row: 5 text colours and
        // 4 backgrounds give 4 rows.
        return int(std::min(m_possibleTextColors.size(), m_possibleBackgroundColors.size()));
    }
}

double FontPickerView::widthForComponent(ui::PickerView&, int component)
{
    // The wheels take 200 + 40 + 40 = 280 points. viewForRow repeats these widths, so change both
    // together.
    return component == kFontWheel ? 200 : 40;
}

std::shared_ptr<ui::View> FontPickerView::viewForRow(
    ui::PickerView&, int row, int component, std::shared_ptr<ui::View> reusing)
{
    const double width = component == kFontWheel ? 200 : 40;
    std::shared_ptr<ui::View> view = rowView(std::move(reusing), width);
    auto& label = static_cast<ui::Label&>(*view->subviews()[0]);
    // Both branches set text, text colour and background, since a reused row still carries those
    // of its last use.
    if (component == kColorWheel) {
        label.setText("T");
        label.setTextColor(m_possibleTextColors[size_t(row)]);
        label.setBackgroundColor(m_possibleBackgroundColors[size_t(row)]);
    } else {
        label.setText(component == kFontWheel ? m_availableFonts[size_t(row)] : m_possibleSizes[size_t(row)]);
        label.setTextColor(gfx::Color::blackColor());
        label.setBackgroundColor(std::nullopt);
    }
    return view;
}

txt::FontRef FontPickerView::fontAt(int fontRow, int sizeRow) const
{
    // A negative row turns into a huge size_t and fails the check too, so -1 or an empty list
    // leaves the current font as it is.
    if (size_t(fontRow) >= m_availableFonts.size() || size_t(sizeRow) >= m_possibleSizes.size()) return m_currentFont;
    return txt::Font::create(m_availableFonts[size_t(fontRow)], std::atoi(m_possibleSizes[size_t(sizeRow)].c_str()));
}

void FontPickerView::didSelectRow(ui::PickerView& picker, int row, int component)
{
    // The moved wheel's row comes from the argument and the other is read from the picker, as a
    // font needs both. When the opening size was not in the list, the first turn of the font wheel
    // therefore replaces it with the size on the size wheel's row.
    if (component == kFontWheel)
        m_currentFont = fontAt(row, picker.selectedRowInComponent(kSizeWheel));
    else if (component == kSizeWheel)
        m_currentFont = fontAt(picker.selectedRowInComponent(kFontWheel), row);
    else if (size_t(row) < m_possibleTextColors.size() && size_t(row) < m_possibleBackgroundColors.size()) {
        m_currentTextColor = m_possibleTextColors[size_t(row)];
        m_currentBackgroundColor = m_possibleBackgroundColors[size_t(row)];
    }
    paintSample();
}

void FontPickerView::paintSample()
{
    if (!m_fontTestLabel) return;
    m_fontTestLabel->setFont(m_currentFont);
    m_fontTestLabel->setTextColor(m_currentTextColor);
    m_fontTestLabel->setBackgroundColor(m_currentBackgroundColor);
}

} // namespace lumentra
