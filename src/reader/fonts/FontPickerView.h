#pragma once
// The screen on which the reader picks the reading font, its size and a colour scheme on three wheels, with a
// sample text that follows the wheels. Cancel takes it away; Done with a changed choice stores the scheme's
// colours in the book and tells the delegate the font, then takes it away. Done with the rows it opened on (or
// moved back to them) changes nothing. A font name or size not in the lists, or a book colour of no scheme,
// opens on row 0. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "graphics/Color.h"
#include "text/Forward.h"
#include "ui/controls/PickerViewDelegate.h"
#include "ui/controllers/ViewController.h"

namespace lumentra {

namespace ui {
class BarButtonItem;
class Label;
class PickerView;
class PopoverController;
class Toolbar;
} // namespace ui

class EMBook;
class FontChangeDelegate;
class FontPickerHost;

class FontPickerView : public ui::ViewController, public ui::PickerViewDataSource, public ui::PickerViewDelegate {
public:
    FontPickerView(FontPickerHost* bookController, std::shared_ptr<EMBook> book, const std::string& initialFontName,
        double fontSize, std::vector<std::string> availableFonts, std::vector<std::string> possibleSizes,
        std::vector<gfx::Color> possibleTextColors, std::vector<gfx::Color> possibleBackgroundColors);
    ~FontPickerView() override;

    // Not owned.
    void setDelegate(FontChangeDelegate* delegate) { m_delegate = delegate; }
    // The popover showing the picker (a tablet), not kept alive: the picker is laid out at its content size.
    void setPopoverController(const std::shared_ptr<ui::PopoverController>& popover);
    std::shared_ptr<ui::PopoverController> popoverController() const { return m_popoverController.lock(); }
    void setViewSize(gfx::Size size);
    void correctViewForInterfaceOrientation(ui::InterfaceOrientation orientation);

    void hideController();
    void fontSelected();

    const txt::FontRef& currentFont() const { return m_currentFont; }
    gfx::Color currentTextColor() const { return m_currentTextColor; }
    gfx::Color currentBackgroundColor() const { return m_currentBackgroundColor; }
    int initialFontIndex() const { return m_initialFontIndex; }
    int initialSizeIndex() const { return m_initialSizeIndex; }
    int initialColorIndex() const { return m_initialColorIndex; }
    ui::PickerView* pickerView() const { return m_pickerView.get(); }
    ui::Label* fontTestLabel() const { return m_fontTestLabel.get(); }
    ui::Toolbar* toolbar() const { return m_toolbar.get(); }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }
    void willRotateToInterfaceOrientation(ui::InterfaceOrientation orientation, double duration) override;

    int numberOfComponentsInPickerView(ui::PickerView&) override { return 3; }
    int numberOfRowsInComponent(ui::PickerView& picker, int component) override;
    double widthForComponent(ui::PickerView& picker, int component) override;
    double rowHeightForComponent(ui::PickerView&, int) override { return 40; }
    std::shared_ptr<ui::View> viewForRow(
        ui::PickerView& picker, int row, int component, std::shared_ptr<ui::View> reusing) override;
    void didSelectRow(ui::PickerView& picker, int row, int component) override;

private:
    txt::FontRef fontAt(int fontRow, int sizeRow) const;
    void paintSample();

    FontPickerHost* m_bookController;
    std::shared_ptr<EMBook> m_book;
    FontChangeDelegate* m_delegate = nullptr;
    std::weak_ptr<ui::PopoverController> m_popoverController;
    txt::FontRef m_currentFont;
    std::vector<std::string> m_availableFonts;
    std::vector<std::string> m_possibleSizes;
    std::vector<gfx::Color> m_possibleTextColors;
    std::vector<gfx::Color> m_possibleBackgroundColors;
    gfx::Color m_currentTextColor;
    gfx::Color m_currentBackgroundColor;
    int m_initialFontIndex = 0;
    int m_initialSizeIndex = 0;
    int m_initialColorIndex = 0;
    gfx::Size m_viewSize { 320, 480 };
    std::shared_ptr<ui::View> m_container;
    std::shared_ptr<ui::Toolbar> m_toolbar;
    std::shared_ptr<ui::PickerView> m_pickerView;
    std::shared_ptr<ui::Label> m_fontTestLabel;
    std::shared_ptr<ui::Label> m_titleLabel;
};

} // namespace lumentra
