#pragma once
// The note editor: the note's text in a text view in the book's colours and its highlight colour, one of green,
// red and orange, chosen by a tap on its swatch and framed. Done hands the text (even an empty one) and the
// chosen colour to the reading screen; nothing else leaves the editor. On a phone the colour choice folds away
// while the keyboard is up and the text area fills the space above it, in each orientation. Main thread only.
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "graphics/Color.h"
#include "reader/nib/epubAddNoteViewNib.h"
#include "ui/controllers/ViewController.h"
#include "ui/textinput/TextViewDelegate.h"

namespace lumentra {

class NoteEditorHost;

class epubAddNoteController : public ui::ViewController, public ui::TextViewDelegate {
public:
    enum ColorIndex { Green = 0, Red = 1, Orange = 2 };
    static constexpr double kAnimationDuration = 0.3;

    // An editor opening on `text` with the colour equal to `selectedColor` chosen (green when none is equal or
    // none is given).
    static std::shared_ptr<epubAddNoteController> initWithText(
        std::string text, std::optional<gfx::Color> selectedColor);

    // Not kept alive.
    NoteEditorHost* masterController() const { return m_masterController; }
    void setMasterController(NoteEditorHost* host) { m_masterController = host; }

    static const std::array<gfx::Color, 3>& supportedColors();
    int selectedColorIndex() const { return m_selectedColorIndex; }
    const std::string& defaultText() const { return m_defaultText; }

    void done();
    void tapGreen();
    void tapRed();
    void tapOrange();
    void updateSelectionPosition();
    // The phone layout for typing (or not) in `orientation`; nothing on a tablet.
    void setTextEditingMode(bool editing, ui::InterfaceOrientation orientation, bool animated);

    // The interface file's views (null before the view is loaded and after it is unloaded).
    const epubAddNoteViewNib& outlets() const { return m_outlets; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // The text takes the keyboard as soon as the editor shows, so that the reader can type at once.
    void viewDidAppear(bool animated) override;
    // The keyboard goes with the editor.
    void viewWillDisappear(bool animated) override;
    void viewDidUnload() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }
    void willRotateToInterfaceOrientation(ui::InterfaceOrientation orientation, double duration) override;

    bool textViewShouldBeginEditing(ui::TextView& textView) override;
    bool textViewShouldEndEditing(ui::TextView& textView) override;

    struct Passkey { };
    epubAddNoteController(Passkey, std::string text, std::optional<gfx::Color> selectedColor);

private:
    void choose(int index);

    epubAddNoteViewNib m_outlets;
    int m_selectedColorIndex = Green;
    // The colours' width when editing folded them away (0 while they show).
    double m_foldedColorsWidth = 0;
    std::string m_defaultText;
    NoteEditorHost* m_masterController = nullptr;
};

} // namespace lumentra
