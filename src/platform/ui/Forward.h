#pragma once
// Every class of the toolkit, declared, for headers that only pass them along; and, class by class, how each is
// made, who keeps it and how it reaches the objects it tells. The folder is in brackets.
//
// The rule for delegates and data sources: a raw pointer that never owns when the delegate owns the view (a
// controller and the table, scroll view or recognizer it made: the view cannot outlive it); a std::weak_ptr when
// the object may outlive its delegate (alerts, action sheets, popovers, the mail composer: they are kept by the
// alert center or the window while they show). Actions (controls, recognizers, bar items) are std::function
// values; what they capture is the caller's business, so a controller captures itself weakly or by a raw pointer
// to an object it owns. Everything here is main-thread only unless its header says otherwise.
#include <memory>
#include <vector>

namespace lumentra::fnd {
struct DeviceProfile;
}

namespace lumentra::ui {

// [core] View: std::make_shared, kept by its superview (subviews are owned; the link back, superview(), is a raw
// pointer cleared when the superview goes), by its controller (ViewController::view) or by whoever made it. Its
// controller, when it has one, is a raw back link (the controller owns the view). A view owns its Layer (made
// with the view) and the GestureRecognizers added to it.
class View;
// [core] Responder: the base of views, controllers and the application; nextResponder() is a raw pointer up the
// chain. A window's first responder is a raw pointer, cleared when that responder is destroyed.
class Responder;
// [core] Layer: made by its view and owned by it; its view is a raw back link (null once the view is gone). It
// owns its contents bitmap, its mask (a ShapeLayer, shared with whoever set it) and its LayerAnimations, copied
// when added. LayerTransaction is static state (begin / commit), never made.
class Layer;
class LayerAnimation;
class LayerTransaction;
class ShapeLayer;
struct ShapeArc;
// [core] Window: std::make_shared by the application's start-up (the host shows it) or by the TestDriver, which
// keep it; the key window is a raw pointer (keyWindow()) valid while that window lives. A window owns its
// TouchDispatcher, its root controller, the modal overlay (an alert's AlertOverlayView), the edit menu's MenuView
// and the KeyboardPanel while they show.
class Window;
// [core] Touch and Event: made by the window's TouchDispatcher for each finger and each delivery and kept by it
// while the finger is down; a Touch holds its view (shared, so the view lives until the touch ends) and raw
// pointers to its view and window. The dispatcher holds the recognizers it is feeding; a recognizer holds the
// dispatcher weakly.
class Touch;
class Event;
class TouchDispatcher;
// [core] Application and Device: process-wide, reached by Application::sharedApplication() and
// Device::currentDevice(), never destroyed; Device only reads foundation's device profile, which start-up, the
// tool and the TestDriver set. InterfaceRotation is a set of static calls over a window's visible controllers.
class Application;
class Device;
class InterfaceRotation;
// [core] Animation: Animation::start answers a shared_ptr that the caller keeps only to finish or cancel it early;
// the main run loop keeps a running animation alive. ViewAnimation is static state (the animation block in
// force), never made.
class Animation;
class ViewAnimation;
// [core] SavedPhotosAlbum: static calls over the album's folder in the application's home. EdgeInsets is a value.
class SavedPhotosAlbum;
struct EdgeInsets;

// [controls] Control and its kinds (Button, Slider, Switch, SegmentedControl, PageControl), and the plain views
// (Label, ImageView, ActivityIndicatorView, ProgressView, Toolbar, NavigationBar): std::make_shared, kept by their
// superview like any view; a control's actions are std::function values added with addTarget. A control's own
// parts (a slider's thumb, a switch's knob, a bar's buttons) are subviews it owns.
class Control;
class Button;
class Slider;
class Switch;
class SegmentedControl;
class PageControl;
class Label;
class ImageView;
class ActivityIndicatorView;
class ProgressView;
class Toolbar;
class NavigationBar;
// [controls] BarButtonItem and NavigationItem: std::make_shared; a controller owns its NavigationItem, which owns
// its BarButtonItems; an item's action is a std::function and its custom view is shared with the bar showing it.
class BarButtonItem;
class NavigationItem;
// [controls] ScrollView, TableView, TableViewCell: std::make_shared. The scroll view owns its pan recognizer. The
// table's data source and delegate are raw pointers (the controller that sets them owns the table); it owns the
// visible cells and the reuse queue, and each cell holds its table by a raw back link. IndexPath is a value.
class ScrollView;
class ScrollViewDelegate;
class TableView;
class TableViewCell;
class TableViewDataSource;
class TableViewDelegate;
struct IndexPath;
// [controls] PickerView and SearchBar: std::make_shared; data source and delegate are raw pointers, not owned. A
// search bar owns its TextField and cancel Button.
class PickerView;
class PickerViewDataSource;
class PickerViewDelegate;
class SearchBar;
class SearchBarDelegate;

// [controllers] ViewController and NavigationController: std::make_shared (a controller hands out
// shared_from_this). A controller owns its view (loaded on first use) and its NavigationItem; its parent (the
// navigation controller that holds it) and its presenting controller are raw back links. A navigation controller
// owns its stack of controllers and its NavigationBar. The window owns its root controller.
class ViewController;
class NavigationController;

// [presentation] ModalTransition: made by the presenting controller for one modal presentation and owned by it
// (std::unique_ptr) while the presentation lasts; it owns the presented controller and holds the window weakly.
class ModalTransition;
// [presentation] AlertView: AlertView::create; show() hands it to the AlertCenter (AlertCenter::defaultCenter(),
// process-wide), which keeps it until a button is pressed and shows it through an AlertOverlayView that it owns
// and hands to the key window. Its delegate is weak: the alert does not keep it alive.
class AlertView;
class AlertViewDelegate;
class AlertCenter;
class AlertOverlayView;
// [presentation] ActionSheet: ActionSheet::create; while shown the view it is in keeps it, so its maker need not.
// Its delegate is weak.
class ActionSheet;
class ActionSheetDelegate;
// [presentation] PopoverController: PopoverController::initWithContentViewController; it owns its content
// controller. While shown its PopoverView (made by it, kept by the window's tree) keeps it alive; it holds that
// view, the anchor view and the passthrough views weakly. Its delegate is weak. PopoverFrameView is the frame the
// PopoverView owns.
class PopoverController;
class PopoverControllerDelegate;
class PopoverView;
class PopoverFrameView;
// [presentation] MenuController: the one edit menu, MenuController::sharedMenuController(), never destroyed. It
// holds its target view weakly and owns the MenuView it shows (the window holds it too while shown). MenuItem is
// a value.
class MenuController;
class MenuView;
struct MenuItem;

// [gestures] GestureRecognizer and its kinds: std::make_shared, then added to a view, which owns it; the view is a
// raw back link. The delegate is a raw pointer (the object that set it owns the view). Recognizers that must
// fail first are held weakly. TwoFingerGestureRecognizer is the base of the pinch and the rotation.
class GestureRecognizer;
class GestureRecognizerDelegate;
class TapGestureRecognizer;
class LongPressGestureRecognizer;
class PanGestureRecognizer;
class SwipeGestureRecognizer;
class TwoFingerGestureRecognizer;
class PinchGestureRecognizer;
class RotationGestureRecognizer;

// [textinput] TextField and TextView: std::make_shared, kept by their superview; a field reports through its
// control events, a text view through a raw-pointer delegate (not owned). The KeyboardPanel is made and owned by
// the window while a text input is first responder on a phone. Pasteboard is the process-wide
// Pasteboard::generalPasteboard().
class TextField;
class TextView;
class TextViewDelegate;
class KeyboardPanel;
class Pasteboard;

// [mail] MailComposeViewController: MailComposeViewController::create, null while mail cannot be sent; the opener
// presents it and keeps it through that presentation. It owns its MailComposeView; its delegate is weak. MailOutbox
// is static calls over the outbox folder; MailMessage and MailAttachment are values.
class MailComposeViewController;
class MailComposeViewControllerDelegate;
class MailComposeView;
class MailOutbox;
struct MailMessage;
struct MailAttachment;

// [testing] TestDriver: made by a test (on its stack or held by its fixture), one at a time; it owns its window and
// puts the device profile and the real clock back when destroyed. DeviceProfile (foundation's, named here too),
// VisibleMenu and VisibleAlert are values it takes and answers.
class TestDriver;
using DeviceProfile = fnd::DeviceProfile;
struct VisibleMenu;
struct VisibleAlert;

// GLView and GLLayer (library glview, namespace ui): a view whose layer is a GL drawable; std::make_shared like any
// view. Only users that draw with GL link that library, and with it EGL and GLES.
class GLView;
class GLLayer;

// The touches of one delivery, in the order they began.
using TouchSet = std::vector<std::shared_ptr<Touch>>;

} // namespace lumentra::ui
