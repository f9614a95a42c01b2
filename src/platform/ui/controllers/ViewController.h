#pragma once
// A view controller: one screen's view, loaded on first use (loadView, then viewDidLoad), and the calls of its
// life: appearing and disappearing, memory warnings, rotation, navigation and modal presentation. Subclasses
// override the virtual calls; the defaults do what the platform's do. Main thread only.
//
// Appearance runs in pairs of calls, viewWillAppear then viewDidAppear (or the two disappear calls), each once
// per change however the change comes (the window's root, a navigation push or pop, a modal presentation or
// dismissal). A container passes them on to the child whose view it shows.
//
// Every controller hears of a memory warning (didReceiveMemoryWarning), as each observes the application's
// notification of it. By default a controller whose view is loaded but in no window then unloads the view
// (viewWillUnload, viewDidUnload); the next use loads it again.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "foundation/NotificationCenter.h"
#include "ui/core/Device.h"
#include "ui/core/Responder.h"

namespace lumentra::ui {

class BarButtonItem;
class ModalTransition;
class NavigationController;
class NavigationItem;
class View;
class Window;

// The platform's numbers. On a phone every style is shown full screen.
enum class ModalPresentationStyle : uint8_t { FullScreen = 0, PageSheet = 1, FormSheet = 2, CurrentContext = 3 };
// How an animated presentation comes and goes: rising from the bottom edge (the default), or turning over
// about the vertical axis (the grey back of the card narrows away, then the presented view opens from its
// middle; the reverse on dismissal). Cross-dissolve and partial curl are the platform's numbers 2 and 3, shown
// as cover vertical.
enum class ModalTransitionStyle : uint8_t { CoverVertical = 0, FlipHorizontal = 1, CrossDissolve = 2, PartialCurl = 3 };

class ViewController : public Responder, public std::enable_shared_from_this<ViewController> {
public:
    ViewController();
    virtual ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // --- The view
    // Loads the view when it is not loaded.
    View& view();
    std::shared_ptr<View> viewRef();
    bool isViewLoaded() const { return m_view != nullptr; }
    // Sets (or, with null, forgets) the view without the load calls.
    void setView(std::shared_ptr<View> view);
    // Makes the view and sets it. By default a plain view of the application frame's size that follows its
    // superview's width and height.
    virtual void loadView();
    virtual void viewDidLoad() { }
    virtual void viewWillUnload() { }
    virtual void viewDidUnload() { }

    // --- Appearance
    virtual void viewWillAppear(bool animated) { }
    virtual void viewDidAppear(bool animated) { }
    virtual void viewWillDisappear(bool animated) { }
    virtual void viewDidDisappear(bool animated) { }
    // Starts and ends a change of appearance: the will-call, then (at the end) the did-call, each passed on to
    // the visible child. A change to the state the controller is already in or going to does nothing. A
    // controller that reappears in another orientation than it last saw first hears of the rotation
    // (will-rotate with duration 0, then did-rotate).
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();
    // Between viewDidAppear and viewWillDisappear.
    bool isAppeared() const { return m_appearance == Appearance::Appeared; }

    // --- Memory
    virtual void didReceiveMemoryWarning();

    // --- Rotation (the window asks its top controller, then tells every controller it shows)
    // Portrait only by default, as on the platform.
    virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation);
    virtual void willRotateToInterfaceOrientation(InterfaceOrientation orientation, double duration) { }
    // After the views took the new size.
    virtual void willAnimateRotationToInterfaceOrientation(InterfaceOrientation orientation, double duration) { }
    virtual void didRotateFromInterfaceOrientation(InterfaceOrientation fromOrientation) { }
    // The orientation the controller's interface has (the device's until it first appears).
    InterfaceOrientation interfaceOrientation() const;

    // The responder chain goes on from a controller to its view's superview.
    Responder* nextResponder() const override;

    // --- Title and containers
    const std::string& title() const { return m_title; }
    // Also the navigation item's title.
    void setTitle(std::string title);
    // Made on first use; what a navigation bar shows for this controller.
    NavigationItem& navigationItem();
    std::shared_ptr<NavigationItem> navigationItemRef();
    // The container that holds this controller (a navigation controller), or null.
    ViewController* parentViewController() const { return m_parent; }
    // The nearest navigation controller among the containers, or null.
    NavigationController* navigationController() const;
    // The child whose view shows inside this controller's view (a navigation controller's top); null here.
    virtual ViewController* visibleChildViewController() const { return nullptr; }

    // --- Editing
    bool isEditing() const { return m_editing; }
    // Records the mode and shows it on the edit button ("Edit", or "Done" in the Done style while editing).
    // Subclasses pass it on to their views, calling this first.
    virtual void setEditing(bool editing, bool animated);
    // Made on first use: a tap on it turns editing on or off, animated.
    std::shared_ptr<BarButtonItem> editButtonItem();

    // --- Modal presentation
    // Shows `controller` over this one: full screen (the views below leave the window once it is up), or on a
    // tablet as a sheet over a dimmed window (form sheet 540 × 620 centred; page sheet 768 wide, full
    // height), the views below staying. The controller appears and, full screen, this one (with its
    // containers) disappears; animated it rises from the bottom edge on the clock. Ignored while this
    // controller presents one already or a presentation or dismissal runs, and for a controller that has a
    // container or is presented elsewhere, and when this controller's view is in no window.
    void presentModalViewController(std::shared_ptr<ViewController> controller, bool animated);
    // Dismisses the controller this one presents (with any it presents in turn); a presented controller
    // passes the call to its presenter. Ignored while the presentation still runs, as on the platform, and
    // while a dismissal runs.
    void dismissModalViewControllerAnimated(bool animated);
    // The controller this one presents, or null.
    std::shared_ptr<ViewController> modalViewController() const;
    // The controller that presents this one, or null.
    ViewController* presentingViewController() const { return m_presenting; }
    ModalPresentationStyle modalPresentationStyle() const { return m_modalPresentationStyle; }
    void setModalPresentationStyle(ModalPresentationStyle style) { m_modalPresentationStyle = style; }
    ModalTransitionStyle modalTransitionStyle() const { return m_modalTransitionStyle; }
    void setModalTransitionStyle(ModalTransitionStyle style) { m_modalTransitionStyle = style; }

private:
    friend class ModalTransition;
    friend class NavigationController;
    friend class SplitViewController;
    friend class InterfaceRotation;
    enum class Appearance : uint8_t { Disappeared, Appearing, Appeared, Disappearing };
    // The topmost container of this controller: what a window or presentation holds.
    ViewController* containerRoot();

    std::shared_ptr<View> m_view;
    std::string m_title;
    std::shared_ptr<NavigationItem> m_navigationItem;
    std::shared_ptr<BarButtonItem> m_editButtonItem;
    bool m_editing = false;
    ViewController* m_parent = nullptr;
    ViewController* m_presenting = nullptr;
    std::unique_ptr<ModalTransition> m_modal;
    ModalPresentationStyle m_modalPresentationStyle = ModalPresentationStyle::FullScreen;
    ModalTransitionStyle m_modalTransitionStyle = ModalTransitionStyle::CoverVertical;
    Appearance m_appearance = Appearance::Disappeared;
    bool m_appearanceAnimated = false;
    std::optional<InterfaceOrientation> m_interfaceOrientation;
    fnd::ScopedObserver m_memoryWarningObserver;
};

} // namespace lumentra::ui
