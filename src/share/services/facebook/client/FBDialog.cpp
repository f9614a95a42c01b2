/*
 * Shows a web page in a modal overlay and turns the addresses it navigates to into one outcome for
 * the delegate. show loads the page, puts the dialog over the key window and starts listening for
 * rotation and the keyboard. webViewShouldStartLoadWithRequest catches "fbconnect:" addresses and
 * routes them to success, cancel or failure; these meet in dismissWithSuccess and
 * dismissWithError, where endOnce lets the first one through. dismiss then stops the load, and
 * postDismissCleanup takes the views and observers away.
 */
#include "share/services/facebook/client/FBDialog.h"

#include <cmath>
#include <numbers>

#include "foundation/Bundle.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Text.h"
#include "foundation/URL.h"
#include "foundation/net/URLError.h"
#include "graphics/BitmapContext.h"
#include "share/services/facebook/client/FBDialogDelegate.h"
#include "share/services/facebook/client/FBRequest.h"
#include "ui/controls/ActivityIndicatorView.h"
#include "ui/controls/Button.h"
#include "ui/core/Application.h"
#include "ui/core/ApplicationNotifications.h"
#include "ui/core/TextDrawing.h"
#include "ui/core/ViewAnimation.h"
#include "ui/core/Window.h"
#include "web/WebView.h"

namespace lumentra {

namespace {

const gfx::Color kBorderGray(0.3, 0.3, 0.3, 0.8);
const gfx::Color kFrameGray(0.3, 0.3, 0.3, 1);

// In radians. LandscapeLeft gives three quarters of a turn, which points the same way as minus a
// quarter; Portrait and orientations not listed give 0.
double angleFor(ui::InterfaceOrientation orientation)
{
    switch (orientation) {
    case ui::InterfaceOrientation::PortraitUpsideDown:
        return -std::numbers::pi;
    case ui::InterfaceOrientation::LandscapeRight:
        return std::numbers::pi / 2;
    case ui::InterfaceOrientation::LandscapeLeft:
        return std::numbers::pi * 3 / 2;
    case ui::InterfaceOrientation::Portrait:
        break;
    }
    return 0;
}

// Loaded on the first call and kept until the process ends. A missing file is remembered as null
// too, and build then leaves the button without an image.
gfx::ImageRef closeImage()
{
    static gfx::ImageRef image = [] {
        const std::string path = fnd::Bundle::main().pathForResource("close", "png", "FBDialog.bundle/images");
        return path.empty() ? nullptr : gfx::Image::contentsOfFile(path);
    }();
    return image;
}

} // namespace

FBDialog::FBDialog()
{
    build();
}

FBDialog::FBDialog(std::string serverURL, FBParams params, FBDialogDelegate* delegate)
    : m_delegate(delegate)
    , m_params(std::move(params))
    , m_serverURL(std::move(serverURL))
{
    build();
}

FBDialog::~FBDialog()
{
    removeObservers();
    // The delegate is cleared before stopLoading, so that a callback set off by the stop, or a web
    // view still held elsewhere, cannot reach a dialog being destroyed.
    if (m_webView) {
        m_webView->setDelegate(nullptr);
        m_webView->stopLoading();
    }
}

// Runs inside the constructors, where shared_from_this cannot be used yet; steps that need it wait
// until show.
void FBDialog::build()
{
    setBackgroundColor(gfx::Color::clearColor());
    setOpaque(false);
    setAutoresizesSubviews(true);
    setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    setContentScaleFactor(ui::Device::currentDevice().scale());

    m_closeButton = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    if (auto image = closeImage()) m_closeButton->setImage(image);
    m_closeButton->setTitleColor(gfx::Color(167 / 255.0, 184 / 255.0, 216 / 255.0, 1));
    m_closeButton->setTitleColor(gfx::Color::whiteColor(), ui::ControlStateHighlighted);
    m_closeButton->setTitleFont(ui::boldSystemFontOfSize(12));
    m_closeButton->setFrame({ 2, 2, kCloseButtonSide, kCloseButtonSide });
    m_closeButton->setAutoresizingMask(ui::ViewAutoresizingFlexibleRightMargin | ui::ViewAutoresizingFlexibleBottomMargin);
    // Captures a plain `this`: the dialog owns the button, so a shared pointer here would form a
    // ring that keeps both alive.
    m_closeButton->addTarget(ui::ControlEventTouchUpInside, [this](ui::Control&) { cancel(); });

    // The 480 by 480 size is provisional; sizeToFitOrientation sets the real frame when the dialog
    // is shown.
    m_webView = std::make_shared<web::WebView>(gfx::Rect(kBorderWidth + 1, kBorderWidth + 1, 480, 480));
    m_webView->setDelegate(this);
    m_webView->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    addSubview(m_webView);
    // Added after the web view so that it lies on top and takes the touches where the two overlap.
    addSubview(m_closeButton);

    m_spinner = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::WhiteLarge);
    m_spinner->setAutoresizingMask(ui::ViewAutoresizingFlexibleTopMargin | ui::ViewAutoresizingFlexibleBottomMargin
        | ui::ViewAutoresizingFlexibleLeftMargin | ui::ViewAutoresizingFlexibleRightMargin);
    addSubview(m_spinner);

    m_modalBackgroundView = std::make_shared<ui::View>();
    m_modalBackgroundView->setOpaque(false);
}

// Image values cannot go into an address and are skipped. A link "L" together with a picture given
// as an image ends in "?link=L"; with no text values the result ends in a bare "?".
std::string FBDialog::generateURL(const std::string& baseURL, const FBParams& params)
{
    std::string pairs;
    for (const auto& [key, value] : params) {
        if (!std::holds_alternative<std::string>(value)) continue;
        if (!pairs.empty()) pairs += "&";
        pairs += fnd::percentEscape(key) + "=" + fnd::percentEscape(std::get<std::string>(value));
    }
    return baseURL + "?" + pairs;
}

// Finds the marker as plain text and decodes what follows, up to the next '&' or the end. In
// "//cancel?error_code=190&error_msg=No%20access" the marker "error_code=" gives "190" and
// "error_msg=" gives "No access". A missing marker gives nullopt.
std::optional<std::string> FBDialog::getStringFromUrl(const std::string& url, const std::string& marker)
{
    const size_t start = url.find(marker);
    if (start == std::string::npos) return std::nullopt;
    const size_t from = start + marker.size();
    const size_t end = url.find('&', from);
    return fnd::percentDecode(url.substr(from, end == std::string::npos ? std::string::npos : end - from));
}

void FBDialog::drawRect(gfx::BitmapContext& context, const gfx::Rect&)
{
    const gfx::Rect b = bounds();
    context.setFillColor(kBorderGray);
    context.fillRect(b);
    const gfx::Rect web = m_webView->frame();
    context.setStrokeColor(kFrameGray);
    context.setLineWidth(1);
    // A line is centred on its path, so the half-point offset puts it wholly outside the web view,
    // which would otherwise cover part of it. With the web view's left edge at 11 the path runs at
    // 10.5 and the line fills 10 to 11.
    context.strokeRect({ web.x() - 0.5, web.y() - 0.5, web.width() + 1, web.height() + 1 });
}

void FBDialog::sizeToFitOrientation(bool)
{
    m_orientation = ui::Device::currentDevice().orientation();
    m_rotationAngle = angleFor(m_orientation);
    ui::Window* window = ui::Window::keyWindow();
    // Without a key window the area is worked out from the screen, starting below the status bar.
    const gfx::Rect frame = window ? window->applicationFrame()
                                   : gfx::Rect(gfx::Point { 0, ui::Window::kStatusBarHeight },
                                       ui::Device::currentDevice().orientedScreenSize());
    const double scale = ui::Device::currentDevice().isPad() ? kTabletScale : 1.0;
    // Size and origin are floored to whole points. At a scale of 0.5, a frame 769 wide starting at
    // 0 gives a width of 384 and an x of floor(384.5 - 192) = 192.
    const double width = std::floor(scale * frame.width());
    const double height = std::floor(scale * frame.height());
    // The window turns with the interface, so the frame as shown is the one to fit: upright, no swap.
    const gfx::AffineTransform kept = transform();
    // A frame is meaningful only under the identity transform, and bounce may have a scale in
    // place at this moment. The transform is therefore set aside while the frame is set and put
    // back afterwards.
    setTransform(gfx::AffineTransform::identity());
    setFrame({ std::floor(frame.midX() - width / 2), std::floor(frame.midY() - height / 2), width, height });
    setTransform(kept);
    // Leaves kBorderWidth + 1 at the left, top and right, and kBorderWidth at the bottom; the
    // extra point holds the line drawRect strokes.
    m_webView->setFrame({ kBorderWidth + 1, kBorderWidth + 1, width - (kBorderWidth + 1) * 2,
        height - (kBorderWidth + 1) - (kBorderWidth) });
    m_spinner->setCenter({ std::round(width / 2), std::round(height / 2) });
    // The frame was just set to its size without the keyboard, so the growth is applied again
    // while the keyboard is up. keyboardWillHide later takes the same amount off.
    if (m_showingKeyboard && !ui::Device::currentDevice().isPad() && fnd::isLandscape(m_orientation)) {
        gfx::Rect grown = m_webView->frame();
        m_webView->setFrame({ grown.x() - kKeyboardGrowth, grown.y() - kKeyboardGrowth,
            grown.width() + kKeyboardGrowth * 2, grown.height() + kKeyboardGrowth * 2 });
    }
    setNeedsDisplay();
}

// Tells the page its orientation through an attribute on its body. It has to run after a load as
// well as on rotation, since a freshly loaded document does not carry the attribute.
void FBDialog::updateWebOrientation()
{
    if (fnd::isLandscape(ui::Device::currentDevice().orientation()))
        m_webView->stringByEvaluatingJavaScriptFromString("document.body.setAttribute('orientation', 90);");
    else
        m_webView->stringByEvaluatingJavaScriptFromString("document.body.removeAttribute('orientation');");
}

// Pops the dialog in by scaling it from 0.001 to 1.1, 0.9 and then 1, each step started by the end
// of the one before. The start is close to 0 but not 0, as a zero scale has no inverse. The
// closures hold `self`, so the dialog lives until the last step.
void FBDialog::bounce()
{
    auto self = std::static_pointer_cast<FBDialog>(shared_from_this());
    setTransform(gfx::AffineTransform::makeScale(0.001, 0.001));
    ui::ViewAnimation::animate(kBounce1, [self] { self->setTransform(gfx::AffineTransform::makeScale(1.1, 1.1)); },
        [self](bool) {
            ui::ViewAnimation::animate(kBounce2,
                [self] { self->setTransform(gfx::AffineTransform::makeScale(0.9, 0.9)); },
                [self](bool) {
                    ui::ViewAnimation::animate(
                        kBounce2, [self] { self->setTransform(gfx::AffineTransform::identity()); });
                });
        });
}

// The dialog must already be owned by a shared_ptr, as adding it to the background view, bounce
// and addObservers use shared_from_this. Without a key window the page is loaded, but nothing is
// put on screen and no observers are added.
void FBDialog::show()
{
    load();
    sizeToFitOrientation(false);
    m_spinner->startAnimating();

    ui::Window* window = ui::Window::keyWindow();
    if (!window) return;
    m_shown = true;
    // Opens the outcome for this showing; the first ending closes it again through endOnce.
    m_ended = false;
    m_modalBackgroundView->setFrame(window->bounds());
    m_modalBackgroundView->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    m_modalBackgroundView->addSubview(shared_from_this());
    window->addSubview(m_modalBackgroundView);

    dialogWillAppear();
    bounce();
    addObservers();
}

void FBDialog::load()
{
    loadURL(m_serverURL, m_params);
}

void FBDialog::loadURL(const std::string& url, const FBParams& get)
{
    // Remembered before the load starts, because webViewShouldStartLoadWithRequest compares
    // against it to recognise the dialog's own page.
    m_loadingURL = generateURL(url, get);
    m_webView->loadRequest(fnd::URLRequest(*m_loadingURL));
}

bool FBDialog::endOnce()
{
    if (m_ended) return false;
    m_ended = true;
    return true;
}

void FBDialog::dismissWithSuccess(bool success, bool animated)
{
    // The delegate may let go of the last reference to the dialog while it is being told, and
    // dismiss still needs the members afterwards; `self` keeps them alive until the return.
    auto self = shared_from_this();
    if (!endOnce()) return;
    if (m_delegate) {
        if (success)
            m_delegate->dialogDidComplete(*this);
        else
            m_delegate->dialogDidNotComplete(*this);
    }
    dismiss(animated);
}

void FBDialog::dismissWithError(const fnd::Error& error, bool animated)
{
    auto self = shared_from_this();
    if (!endOnce()) return;
    if (m_delegate) m_delegate->dialogDidFailWithError(*this, error);
    dismiss(animated);
}

// The delegate gets the address first and the completion second, so it can take the address into
// account when it completes. m_ended is only tested here: setting it would make dismissWithSuccess
// return without a report.
void FBDialog::dialogDidSucceed(const std::string& url)
{
    auto self = shared_from_this();
    if (m_ended) return;
    if (m_delegate) m_delegate->dialogCompleteWithUrl(url);
    dismissWithSuccess(true, true);
}

// The close button passes no address, so the delegate then hears dialogDidNotComplete alone. A
// cancel answer from the page passes its address on first.
void FBDialog::dialogDidCancel(const std::optional<std::string>& url)
{
    auto self = shared_from_this();
    if (m_ended) return;
    if (m_delegate && url) m_delegate->dialogDidNotCompleteWithUrl(*url);
    dismissWithSuccess(false, true);
}

void FBDialog::cancel()
{
    dialogDidCancel(std::nullopt);
}

void FBDialog::dialogDidFail(const fnd::Error& error)
{
    dismissWithError(error, true);
}

// Cleans up at once, or after a fade of kFade when animated. The animation's closures hold `self`,
// so the dialog lasts until postDismissCleanup has run even if its owner has dropped it.
void FBDialog::dismiss(bool animated)
{
    dialogWillDisappear();
    m_loadingURL.reset();
    m_webView->stopLoading();
    m_spinner->stopAnimating();
    if (!animated) {
        postDismissCleanup();
        return;
    }
    auto self = std::static_pointer_cast<FBDialog>(shared_from_this());
    ui::ViewAnimation::animate(kFade, [self] { self->setAlpha(0); }, [self](bool) { self->postDismissCleanup(); });
}

// The dialog owns the background view and is itself a subview of it; taking it out breaks that
// ring so both can be freed. `self` carries the dialog through the remaining lines once its
// superview has let go.
void FBDialog::postDismissCleanup()
{
    auto self = shared_from_this();
    removeObservers();
    removeFromSuperview();
    m_modalBackgroundView->removeFromSuperview();
    m_shown = false;
}

// Removing first keeps a second show from registering the handlers twice. They hold the dialog
// weakly: a shared pointer would let the notification centre keep it alive, and the destructor,
// which also removes them, could not run.
void FBDialog::addObservers()
{
    removeObservers();
    auto& center = fnd::NotificationCenter::defaultCenter();
    auto weak = std::weak_ptr<FBDialog>(std::static_pointer_cast<FBDialog>(shared_from_this()));
    m_observers.push_back(center.addObserver(ui::UIDeviceOrientationDidChangeNotification, [weak](const fnd::Notification&) {
        if (auto dialog = weak.lock()) dialog->deviceOrientationDidChange();
    }));
    m_observers.push_back(center.addObserver(ui::UIKeyboardWillShowNotification, [weak](const fnd::Notification&) {
        if (auto dialog = weak.lock()) dialog->keyboardWillShow();
    }));
    m_observers.push_back(center.addObserver(ui::UIKeyboardWillHideNotification, [weak](const fnd::Notification&) {
        if (auto dialog = weak.lock()) dialog->keyboardWillHide();
    }));
}

void FBDialog::removeObservers()
{
    for (fnd::ObserverToken token : m_observers) fnd::NotificationCenter::defaultCenter().removeObserver(token);
    m_observers.clear();
}

// sizeToFitOrientation records the new orientation, so a repeated notification for the same one
// stops at the comparison. While the keyboard is up a rotation changes nothing here.
void FBDialog::deviceOrientationDidChange()
{
    const ui::InterfaceOrientation orientation = ui::Device::currentDevice().orientation();
    if (m_showingKeyboard || orientation == m_orientation) return;
    updateWebOrientation();
    auto self = std::static_pointer_cast<FBDialog>(shared_from_this());
    ui::ViewAnimation::animate(kFade, [self] { self->sizeToFitOrientation(true); });
}

// In landscape on a phone the web view grows by kKeyboardGrowth on each side and keeps its centre.
// With a growth of 10, a frame at (11, 11) of 458 by 278 becomes (1, 1) of 478 by 298. The flag is
// set before the early return because the rotation and layout code read it on other devices too.
void FBDialog::keyboardWillShow()
{
    m_showingKeyboard = true;
    if (ui::Device::currentDevice().isPad() || !fnd::isLandscape(m_orientation)) return;
    const gfx::Rect web = m_webView->frame();
    m_webView->setFrame({ web.x() - kKeyboardGrowth, web.y() - kKeyboardGrowth, web.width() + kKeyboardGrowth * 2,
        web.height() + kKeyboardGrowth * 2 });
}

// Reverses keyboardWillShow. A hide with no show before it is ignored, as it would shrink a web
// view that had not grown. Rotations are passed over while the keyboard is up, so m_orientation
// still picks the same branch as on showing.
void FBDialog::keyboardWillHide()
{
    if (!m_showingKeyboard) return;
    m_showingKeyboard = false;
    if (ui::Device::currentDevice().isPad() || !fnd::isLandscape(m_orientation)) return;
    const gfx::Rect web = m_webView->frame();
    m_webView->setFrame({ web.x() + kKeyboardGrowth, web.y() + kKeyboardGrowth, web.width() - kKeyboardGrowth * 2,
        web.height() - kKeyboardGrowth * 2 });
}

// False keeps the web view from loading the address. The scheme is compared in lower case, so
// "FBConnect:" counts too. Of what follows it, "//cancel?error_code=190" fails with code 190, a
// bare "//cancel" cancels, and "//success" succeeds.
bool FBDialog::webViewShouldStartLoadWithRequest(
    web::WebView&, const fnd::URLRequest& request, web::NavigationType navigationType)
{
    const std::string& url = request.url();
    const size_t colon = url.find(':');
    const std::string scheme = colon == std::string::npos ? "" : fnd::toLower(url.substr(0, colon));
    if (scheme == "fbconnect") {
        const std::string resource = url.substr(colon + 1);
        if (fnd::hasPrefix(resource, "//cancel")) {
            const auto errorCode = getStringFromUrl(resource, "error_code=");
            if (errorCode) {
                const auto errorMessage = getStringFromUrl(resource, "error_msg=");
                fnd::Dictionary info;
                if (errorMessage) info["error_msg"] = fnd::Value(*errorMessage);
                // strtol reads the leading number, so "190" gives 190 and a text without one gives
                // 0.
                dialogDidFail(
                    fnd::Error(FBErrorDomain, std::strtol(errorCode->c_str(), nullptr, 10), fnd::Value::dictionary(info)));
            } else {
                dialogDidCancel(url);
            }
        } else {
            dialogDidSucceed(url);
        }
        return false;
    }
    // Tested before the link rule, so the dialog's own page loads here whatever navigation type is
    // reported for it.
    if (m_loadingURL && url == *m_loadingURL) return true;
    // A tapped link does not load in the dialog. It opens outside when there is no delegate or the
    // delegate agrees, and is dropped otherwise; navigations of other types load in place.
    if (navigationType == web::NavigationType::LinkClicked) {
        if (!m_delegate || m_delegate->dialogShouldOpenURLInExternalBrowser(*this, url))
            ui::Application::sharedApplication().openURL(url);
        return false;
    }
    return true;
}

void FBDialog::webViewDidStartLoad(web::WebView&)
{
    m_spinner->startAnimating();
}

void FBDialog::webViewDidFinishLoad(web::WebView&)
{
    m_spinner->stopAnimating();
    m_spinner->setHidden(true);
    // Waits for the end of the load, when the script has the new document's body to work on.
    updateWebOrientation();
}

void FBDialog::webViewDidFailLoadWithError(web::WebView&, const fnd::Error& error)
{
    // A load that a newer one cut short, or that a refused navigation ended, is no failure of the dialog.
    if (error.domain() == fnd::NSURLErrorDomain && error.code() == fnd::NSURLErrorCancelled) return;
    // Answering false in webViewShouldStartLoadWithRequest can bring this error about. Without the
    // test, tapping a link that opens outside could end the dialog as failed.
    if (error.domain() == web::WebKitErrorDomain && error.code() == web::WebKitErrorFrameLoadInterruptedByPolicyChange)
        return;
    dialogDidFail(error);
}

} // namespace lumentra
