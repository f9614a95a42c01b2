/*
 * Edits a note's text and picks one of three highlight colours, handing both to a host on Done.
 * The colour is kept as one index: the constructor sets it, swatch taps change it, and the
 * selection frame and the result read it. Loading the view builds the outlets, wires the taps and
 * takes the book's colours, so the host has to be set before then for those colours to apply.
 * Focus changes of the text view drive the phone layout through the delegate methods.
 */
#include "reader/marks/epubAddNoteController.h"

#include "engine/book/EMBook.h"
#include "foundation/Bundle.h"
#include "reader/marks/NoteEditorHost.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/controls/NavigationBar.h"
#include "ui/controls/NavigationItem.h"
#include "ui/core/Device.h"
#include "ui/core/Layer.h"
#include "ui/core/ViewAnimation.h"
#include "ui/gestures/TapGestureRecognizer.h"

namespace lumentra {

namespace {

gfx::Color noteColorOf(const fnd::ColorComponents& c)
{
    return { c.red, c.green, c.blue, c.alpha };
}

bool isPhone()
{
    return ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Phone;
}

} // namespace

const std::array<gfx::Color, 3>& epubAddNoteController::supportedColors()
{
    // The order matches ColorIndex, because the selected index picks both the colour here and the
    // swatch to frame.
    static const std::array<gfx::Color, 3> colors { gfx::Color(0, 0.5, 0, 1), gfx::Color(1, 0, 0, 1),
        gfx::Color(1, 0.5, 0, 1) };
    return colors;
}

std::shared_ptr<epubAddNoteController> epubAddNoteController::initWithText(
    std::string text, std::optional<gfx::Color> selectedColor)
{
    return std::make_shared<epubAddNoteController>(Passkey {}, std::move(text), selectedColor);
}

epubAddNoteController::epubAddNoteController(Passkey, std::string text, std::optional<gfx::Color> selectedColor)
    : m_defaultText(std::move(text))
{
    // With no equal colour the index keeps its initial Green: (1, 0, 0, 1) gives 1, while (0, 0,
    // 1, 1) gives 0.
    if (selectedColor)
        for (int i = 0; i < int(supportedColors().size()); ++i)
            if (supportedColors()[size_t(i)] == *selectedColor) m_selectedColorIndex = i;
    setTitle(fnd::localizedString("STRING_ADDNOTE"));
}

void epubAddNoteController::loadView()
{
    m_outlets = epubAddNoteViewNib::load();
    setView(m_outlets.root);
}

void epubAddNoteController::viewDidLoad()
{
    // shared_from_this needs an owner already in place, so the handlers are wired here and not in
    // the constructor. They hold the controller weakly: it owns the views that carry them, and a
    // strong capture would close a cycle.
    const std::weak_ptr<epubAddNoteController> weak
        = std::static_pointer_cast<epubAddNoteController>(shared_from_this());
    const std::pair<ui::ImageView*, int> swatches[]
        = { { m_outlets.green.get(), Green }, { m_outlets.red.get(), Red }, { m_outlets.orange.get(), Orange } };
    for (const auto& [view, index] : swatches) {
        // Captured by an initialiser: clang before 16 cannot capture a structured binding.
        auto tap = std::make_shared<ui::TapGestureRecognizer>([weak, index = index](ui::GestureRecognizer&) {
            if (auto alive = weak.lock()) alive->choose(index);
        });
        tap->setNumberOfTapsRequired(1);
        tap->setNumberOfTouchesRequired(1);
        view->addGestureRecognizer(tap);
        view->setUserInteractionEnabled(true);
    }
    navigationItem().setRightBarButtonItem(
        std::make_shared<ui::BarButtonItem>(ui::BarButtonSystemItem::Done, [weak](ui::BarButtonItem&) {
            if (auto alive = weak.lock()) alive->done();
        }));
    m_outlets.textView->setText(m_defaultText);
    m_outlets.textView->setDelegate(this);
    if (m_masterController && m_masterController->currentBook()) {
        const EMBook& book = *m_masterController->currentBook();
        const gfx::Color background = noteColorOf(book.bgColor()), text = noteColorOf(book.textColor());
        m_outlets.root->setBackgroundColor(background);
        m_outlets.topContainer->setBackgroundColor(background);
        m_outlets.bottomContainer->setBackgroundColor(background);
        m_outlets.textView->setBackgroundColor(background);
        m_outlets.textView->setTextColor(text);
        m_outlets.colorDescription->setTextColor(text);
        m_outlets.textDescription->setTextColor(text);
        m_outlets.textView->layer().setBorderWidth(3);
        m_outlets.textView->layer().setBorderColor(text);
        m_outlets.textView->layer().setCornerRadius(4);
    }
}

void epubAddNoteController::viewWillAppear(bool animated)
{
    if (ui::NavigationController* navigation = navigationController())
        navigation->navigationBar().setBarStyle(ui::BarStyle::Black);
    updateSelectionPosition();
}

void epubAddNoteController::viewDidAppear(bool)
{
    // Taking the focus leads to textViewShouldBeginEditing, which folds the colours away on a
    // phone.
    if (m_outlets.textView && !m_outlets.textView->isFirstResponder()) m_outlets.textView->becomeFirstResponder();
}

void epubAddNoteController::viewWillDisappear(bool animated)
{
    if (m_outlets.textView && m_outlets.textView->isFirstResponder()) m_outlets.textView->resignFirstResponder();
}

void epubAddNoteController::viewDidUnload()
{
    // The text view may be held elsewhere after the outlets go, so it first stops calling this
    // controller. Emptied outlets are what the null checks in the other methods test for.
    if (m_outlets.textView) m_outlets.textView->setDelegate(nullptr);
    m_outlets = {};
}

void epubAddNoteController::done()
{
    if (!m_masterController) return;
    // With the view unloaded, the text the editor was opened with is sent.
    const std::string text = m_outlets.textView ? m_outlets.textView->text() : m_defaultText;
    m_masterController->completeNoteCustomizationUseText(text, supportedColors()[size_t(m_selectedColorIndex)]);
}

void epubAddNoteController::choose(int index)
{
    m_selectedColorIndex = index;
    updateSelectionPosition();
}

void epubAddNoteController::tapGreen()
{
    choose(Green);
}

void epubAddNoteController::tapRed()
{
    choose(Red);
}

void epubAddNoteController::tapOrange()
{
    choose(Orange);
}

void epubAddNoteController::updateSelectionPosition()
{
    if (!m_outlets.selection) return;
    const ui::ImageView* chosen = m_selectedColorIndex == Red ? m_outlets.red.get()
        : m_selectedColorIndex == Orange                      ? m_outlets.orange.get()
                                                              : m_outlets.green.get();
    const gfx::Rect f = chosen->frame();
    // The frame reaches 10 points past the swatch on each side: a swatch at (58, 50) of 44 × 44
    // gives (48, 40) and 64 × 64.
    m_outlets.selection->setFrame({ f.x() - 10, f.y() - 10, f.width() + 20, f.height() + 20 });
}

// The saved width doubles as the folded flag, so a second call for typing, as on a rotation with
// the keyboard up, does not overwrite it with the folded width of 0.
void epubAddNoteController::setTextEditingMode(bool editing, ui::InterfaceOrientation orientation, bool animated)
{
    if (!isPhone() || !m_outlets.root) return;
    const bool landscape = ui::isLandscape(orientation);
    const double width = landscape ? 480 : 320;
    const std::shared_ptr<ui::View> top = m_outlets.topContainer, bottom = m_outlets.bottomContainer;
    const double viewHeight = m_outlets.root->bounds().height();
    // Folding the colours to nothing would squeeze the swatches' margins past recovery: they stay where they were
    // while folded, and unfold from the width they had, so that a tap on a swatch still finds it.
    if (editing && m_foldedColorsWidth == 0) {
        m_foldedColorsWidth = top->frame().width();
        top->setAutoresizesSubviews(false);
    } else if (!editing && m_foldedColorsWidth > 0) {
        // The saved width goes back while the subviews still ignore their container's size. Only
        // then does resizing resume, so the swatches move from that width to the new one, say 320
        // to 480 after a turn to landscape, and not from 0.
        top->setFrame({ 0, 0, m_foldedColorsWidth, 0 });
        top->setAutoresizesSubviews(true);
        m_foldedColorsWidth = 0;
    }
    // The block holds copies, so the views live as long as it does. With a root 416 points high,
    // unfolding gives the text part 416 - 110 = 306.
    auto place = [=] {
        if (editing) {
            top->setFrame({ 0, 0, 0, 0 });
            bottom->setFrame({ 0, 0, width, landscape ? 105.0 : 200.0 });
        } else {
            top->setFrame({ 0, 0, width, 110 });
            bottom->setFrame({ 0, 110, width, viewHeight - 110 });
        }
    };
    if (animated)
        ui::ViewAnimation::animate(kAnimationDuration, place);
    else
        place();
}

bool epubAddNoteController::textViewShouldBeginEditing(ui::TextView&)
{
    setTextEditingMode(true, interfaceOrientation(), true);
    return true;
}

bool epubAddNoteController::textViewShouldEndEditing(ui::TextView&)
{
    setTextEditingMode(false, interfaceOrientation(), true);
    return true;
}

void epubAddNoteController::willRotateToInterfaceOrientation(ui::InterfaceOrientation orientation, double)
{
    if (!isPhone() || !m_outlets.textView || !m_outlets.textView->isFirstResponder()) return;
    // The typing frame has a fixed size, so it must not stretch when the root resizes for the
    // rotation.
    m_outlets.bottomContainer->setAutoresizingMask(ui::ViewAutoresizingNone);
    setTextEditingMode(true, orientation, true);
}

} // namespace lumentra
