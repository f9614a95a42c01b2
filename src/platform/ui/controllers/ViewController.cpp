/*
 * Loads a view on first use, runs appearance changes as a small state machine and routes modal
 * presentation through containers and presenters. viewRef() is where a view gets loaded; code that
 * must not load one tests m_view instead. Two raw links shape the rest: m_parent leads to the
 * container and m_presenting to the presenter, whose m_modal owns the presentation. The two
 * appearance calls work as a pair, since the end call only completes what the begin call started.
 */
#include "ui/controllers/ViewController.h"

#include "ui/controls/BarButtonItem.h"

#include "foundation/Log.h"
#include "ui/core/ApplicationNotifications.h"
#include "ui/core/SystemText.h"
#include "ui/presentation/ModalTransition.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/NavigationItem.h"
#include "ui/core/View.h"
#include "ui/core/Window.h"

namespace lumentra::ui {

ViewController::ViewController()
{
    fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
    // The destructor removes the observer, and removal waits for a call in progress, so `this` outlives it.
    m_memoryWarningObserver = fnd::ScopedObserver(center,
        center.addObserver(UIApplicationDidReceiveMemoryWarningNotification,
            [this](const fnd::Notification&) { didReceiveMemoryWarning(); }));
}

ViewController::~ViewController()
{
    // Goes first, so that no memory warning can reach a controller that is already partly taken
    // down.
    m_memoryWarningObserver.reset();
    // What this controller presents leaves the window with it.
    if (m_modal) m_modal->tearDown();
    // Others may still hold the view, so its pointer back to this controller is cleared.
    if (m_view) m_view->setViewController(nullptr);
}

// ---- The view

View& ViewController::view()
{
    return *viewRef();
}

std::shared_ptr<View> ViewController::viewRef()
{
    if (!m_view) {
        // An override of loadView must call setView before it uses view(): while m_view is null,
        // view() would come back here and load again without end.
        loadView();
        // An override that set no view gets the plain default one, so viewDidLoad and the callers
        // can rely on a view being there.
        if (!m_view) ViewController::loadView();
        viewDidLoad();
    }
    return m_view;
}

void ViewController::setView(std::shared_ptr<View> view)
{
    if (view == m_view) return;
    if (m_view) m_view->setViewController(nullptr);
    m_view = std::move(view);
    if (m_view) m_view->setViewController(this);
}

void ViewController::loadView()
{
    const gfx::Size screen = Device::currentDevice().orientedScreenSize();
    auto view = std::make_shared<View>(
        gfx::Rect(0, Window::kStatusBarHeight, screen.width, screen.height - Window::kStatusBarHeight));
    view->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    setView(std::move(view));
}

Responder* ViewController::nextResponder() const
{
    // Reads m_view directly, so that walking the responder chain does not load a view.
    return m_view ? m_view->superview() : nullptr;
}

// ---- Appearance

void ViewController::beginAppearanceTransition(bool appearing, bool animated)
{
    if (appearing) {
        // Only a repeat is dropped. A change of direction halfway passes: from Disappearing, the
        // controller goes to Appearing and gets viewWillAppear without a viewDidDisappear.
        if (m_appearance == Appearance::Appearing || m_appearance == Appearance::Appeared) return;
        const InterfaceOrientation now = Device::currentDevice().orientation();
        if (m_interfaceOrientation && *m_interfaceOrientation != now) {
            const InterfaceOrientation before = *m_interfaceOrientation;
            // The stored orientation changes between the two calls. Going from portrait to
            // landscape, interfaceOrientation() still answers portrait inside the will-call and
            // landscape inside the did-call, which is handed portrait.
            willRotateToInterfaceOrientation(now, 0);
            m_interfaceOrientation = now;
            didRotateFromInterfaceOrientation(before);
        }
        m_interfaceOrientation = now;
        // The state is set before the will-call, so a nested request for the same change returns
        // at once.
        m_appearance = Appearance::Appearing;
        m_appearanceAnimated = animated;
        viewWillAppear(animated);
    } else {
        if (m_appearance == Appearance::Disappearing || m_appearance == Appearance::Disappeared) return;
        m_appearance = Appearance::Disappearing;
        m_appearanceAnimated = animated;
        viewWillDisappear(animated);
    }
    // The child keeps its own state and drops the call if it is already there.
    if (ViewController* child = visibleChildViewController()) child->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition()
{
    if (m_appearance == Appearance::Appearing) {
        m_appearance = Appearance::Appeared;
        viewDidAppear(m_appearanceAnimated);
    } else if (m_appearance == Appearance::Disappearing) {
        m_appearance = Appearance::Disappeared;
        viewDidDisappear(m_appearanceAnimated);
    } else {
        // With no change in progress nothing is passed on, so a stray end call does not reach the
        // child either.
        return;
    }
    if (ViewController* child = visibleChildViewController()) child->endAppearanceTransition();
}

// ---- Memory

void ViewController::didReceiveMemoryWarning()
{
    // A view in a window is kept. One not loaded is left alone too, so the unload calls come only
    // when there is a view to drop; it is still set during viewWillUnload and gone by
    // viewDidUnload.
    if (!m_view || m_view->window()) return;
    viewWillUnload();
    setView(nullptr);
    viewDidUnload();
}

// ---- Rotation

bool ViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation)
{
    return orientation == InterfaceOrientation::Portrait;
}

InterfaceOrientation ViewController::interfaceOrientation() const
{
    return m_interfaceOrientation.value_or(Device::currentDevice().orientation());
}

// ---- Title and containers

void ViewController::setTitle(std::string title)
{
    m_title = title;
    navigationItem().setTitle(std::move(title));
}

NavigationItem& ViewController::navigationItem()
{
    return *navigationItemRef();
}

std::shared_ptr<NavigationItem> ViewController::navigationItemRef()
{
    if (!m_navigationItem) m_navigationItem = std::make_shared<NavigationItem>(m_title);
    return m_navigationItem;
}

NavigationController* ViewController::navigationController() const
{
    // The search starts at the parent, so a navigation controller does not find itself.
    for (ViewController* container = m_parent; container; container = container->m_parent)
        if (auto* navigation = dynamic_cast<NavigationController*>(container)) return navigation;
    return nullptr;
}

ViewController* ViewController::containerRoot()
{
    // Follows containers only, not presenters: for a presented controller it stops at the root of
    // what was presented.
    ViewController* root = this;
    while (root->m_parent) root = root->m_parent;
    return root;
}

// ---- Modal presentation

void ViewController::presentModalViewController(std::shared_ptr<ViewController> controller, bool animated)
{
    if (!controller || controller.get() == this) return;
    if (m_modal) {
        fnd::log(fnd::LogLevel::Error, "A controller that presents one already was asked to present another");
        return;
    }
    // The root comparison catches what the other two miss: this controller's own outermost
    // container has neither parent nor presenter, yet already shows it.
    if (controller->m_parent || controller->m_presenting || controller->containerRoot() == containerRoot()) {
        fnd::log(fnd::LogLevel::Error, "A controller held elsewhere cannot be presented");
        return;
    }
    // Walks down through the presenters below this one. If A is still bringing up B, a request by
    // B, or by a controller inside B, finds A's transition running and is refused. The walk relies
    // on a presenter holding its m_modal for as long as m_presenting points to it.
    for (ViewController* presented = containerRoot(); presented->m_presenting;
         presented = presented->m_presenting->containerRoot()) {
        if (presented->m_presenting->m_modal->isRunning()) {
            fnd::log(fnd::LogLevel::Error, "A presentation was asked for while another one runs");
            return;
        }
    }
    Window* window = isViewLoaded() ? m_view->window() : nullptr;
    if (!window) {
        fnd::log(fnd::LogLevel::Error, "A controller whose view is in no window cannot present another");
        return;
    }
    // Stored before present() runs, so code called from there already sees modalViewController(),
    // and a nested request is refused above.
    m_modal = std::make_unique<ModalTransition>(*this, std::move(controller), *window);
    m_modal->present(animated);
}

void ViewController::dismissModalViewControllerAnimated(bool animated)
{
    // What this controller presents goes first. Otherwise the call climbs: a screen in a presented
    // navigation controller passes it to that container, which passes it to its presenter, where
    // m_modal ends the climb. With none of the three, nothing happens.
    if (m_modal) {
        m_modal->dismiss(animated);
        return;
    }
    if (m_presenting) {
        m_presenting->dismissModalViewControllerAnimated(animated);
    } else if (m_parent) {
        m_parent->dismissModalViewControllerAnimated(animated);
    }
}

std::shared_ptr<ViewController> ViewController::modalViewController() const
{
    return m_modal ? m_modal->presented() : nullptr;
}

void ViewController::setEditing(bool editing, bool)
{
    m_editing = editing;
    if (!m_editButtonItem) return;
    m_editButtonItem->setTitle(systemText(editing ? "Done" : "Edit"));
    m_editButtonItem->setStyle(editing ? BarButtonItemStyle::Done : BarButtonItemStyle::Bordered);
}

std::shared_ptr<BarButtonItem> ViewController::editButtonItem()
{
    if (!m_editButtonItem) {
        m_editButtonItem = std::make_shared<BarButtonItem>(
            BarButtonSystemItem::Edit, [this](BarButtonItem&) { setEditing(!m_editing, true); });
        // Brings a new button in line with the current mode, so one made while editing shows
        // "Done" at once. It must follow the assignment, as setEditing returns early without a
        // button.
        setEditing(m_editing, false);
    }
    return m_editButtonItem;
}

} // namespace lumentra::ui
