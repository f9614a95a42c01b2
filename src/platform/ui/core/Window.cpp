#include "ui/core/Window.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "foundation/Clock.h"
#include "foundation/NotificationCenter.h"
#include "foundation/PixelPasses.h"
#include "foundation/RunLoop.h"
#include "graphics/BitmapContextAccess.h"
#include "ui/presentation/AlertCenter.h"
#include "ui/core/Application.h"
#include "ui/core/ApplicationNotifications.h"
#include "ui/core/Device.h"
#include "ui/textinput/KeyboardPanel.h"
#include "ui/core/Layer.h"
#include "ui/core/ShapeLayerPath.h"
#include "ui/core/TextDrawing.h"
#include "ui/core/TouchDispatcher.h"
#include "ui/controllers/ViewController.h"

namespace lumentra::ui {

namespace {

// Damaged areas kept apart before they are merged into one.
constexpr size_t kMaxDamageRects = 8;

// The windows alive, for the main loop's once-a-turn update. Main thread only.
std::vector<Window*>& liveWindows()
{
    static auto* windows = new std::vector<Window*>();
    return *windows;
}

Window* g_keyWindow = nullptr;

void registerTurnObserver()
{
    static bool registered = false;
    if (registered) return;
    registered = true;
    fnd::RunLoop::main().addTurnObserver([] { Window::updateAllWindows(); });
}

gfx::Rect outward(const gfx::Rect& rect)
{
    const gfx::Rect r = rect.standardized();
    const double x0 = std::floor(r.minX()), y0 = std::floor(r.minY());
    return { x0, y0, std::ceil(r.maxX()) - x0, std::ceil(r.maxY()) - y0 };
}

std::string wallClockTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M", &local);
    return text;
}

double secondsToNextMinute()
{
    const std::time_t now = std::time(nullptr);
    return double(60 - now % 60);
}

// Which filter keeps a bitmap's pixels exact: nearest when its pixels land one to one on the frame's.
cairo_filter_t filterFor(cairo_t* cr)
{
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    const bool oneToOne
        = m.xx == 1 && m.yy == 1 && m.xy == 0 && m.yx == 0 && m.x0 == std::floor(m.x0) && m.y0 == std::floor(m.y0);
    return oneToOne ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR;
}

void drawBitmap(cairo_t* cr, gfx::BitmapContext& bitmap, const gfx::Size& size)
{
    cairo_surface_t* surface = cairo_get_target(gfx::BitmapContextAccess::cairo(bitmap));
    cairo_surface_flush(surface);
    cairo_save(cr);
    cairo_scale(cr, size.width / bitmap.width(), size.height / bitmap.height());
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), filterFor(cr));
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_rectangle(cr, 0, 0, bitmap.width(), bitmap.height());
    cairo_fill(cr);
    cairo_restore(cr);
}

bool meetsClip(cairo_t* cr, const gfx::Rect& rect)
{
    double x0, y0, x1, y1;
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    return rect.minX() < x1 && rect.maxX() > x0 && rect.minY() < y1 && rect.maxY() > y0;
}

// The bounds' outline, its corners rounded by `radius` (clamped to half the shorter side).
void boundsPath(cairo_t* cr, const gfx::Size& size, double radius)
{
    radius = std::min(radius, std::min(size.width, size.height) / 2);
    if (!(radius > 0)) {
        cairo_rectangle(cr, 0, 0, size.width, size.height);
        return;
    }
    cairo_new_sub_path(cr);
    cairo_arc(cr, size.width - radius, radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, size.width - radius, size.height - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, radius, size.height - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, radius, radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// The view's shadow: its bounds' outline (rounded by the corner radius), cast by the offset and blurred by the
// radius, painted in layers that fade outward.
void drawShadow(cairo_t* cr, const Layer& layer, const gfx::Size& size)
{
    const gfx::Color color = layer.shadowColor();
    const double opacity = layer.shadowOpacity() * color.alpha;
    const double blur = layer.shadowRadius();
    const gfx::Point offset = layer.shadowOffset();
    const int steps = blur > 0 ? std::max(2, int(std::ceil(blur * 2))) : 1;
    cairo_save(cr);
    cairo_translate(cr, offset.x, offset.y);
    for (int i = 0; i < steps; ++i) {
        // From the blur's outer edge inward; together the layers reach the full opacity at the outline's inner
        // side.
        const double spread = steps == 1 ? 0 : blur * (1 - 2.0 * i / (steps - 1));
        cairo_save(cr);
        cairo_translate(cr, -spread, -spread);
        boundsPath(
            cr, { size.width + 2 * spread, size.height + 2 * spread }, std::max(0.0, layer.cornerRadius() + spread));
        cairo_restore(cr);
        cairo_set_source_rgba(cr, color.red, color.green, color.blue, 1 - std::pow(1 - opacity, 1.0 / steps));
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

// `hiddenUntil`, when set, is a view that paints over the whole of what is composited: what is painted before it
// (views beneath it, and their borders) cannot show and is left out until compositing reaches it.
void compositeView(cairo_t* cr, View& view, bool isRoot, bool ownTransform = true, const View** hiddenUntil = nullptr)
{
    if (view.isHidden() || !(view.alpha() > 0)) return;
    if (hiddenUntil && *hiddenUntil == &view) *hiddenUntil = nullptr;
    const auto shows = [hiddenUntil] { return !hiddenUntil || !*hiddenUntil; };
    const gfx::Rect frame = view.frame();
    const gfx::Rect local(0, 0, frame.width(), frame.height());
    const Layer& layer = view.layer();
    const gfx::AffineTransform shown = ownTransform ? layer.presentationTransform() : gfx::AffineTransform();
    cairo_save(cr);
    if (!isRoot) cairo_translate(cr, frame.x(), frame.y());
    if (!shown.isIdentity()) {
        // About the centre.
        cairo_translate(cr, local.width() / 2, local.height() / 2);
        cairo_matrix_t m;
        cairo_matrix_init(&m, shown.a, shown.b, shown.c, shown.d, shown.tx, shown.ty);
        cairo_transform(cr, &m);
        cairo_translate(cr, -local.width() / 2, -local.height() / 2);
    }
    if ((view.clipsToBounds() || view.subviews().empty()) && layer.shadowOpacity() == 0 && !meetsClip(cr, local)) {
        cairo_restore(cr);
        return;
    }
    const double radius = layer.cornerRadius();
    // A faded view is composited on its own and then painted at its alpha, unless all it shows is its background
    // (a dimming sheet): that is filled at once with the alpha folded into the colour, sparing a group the size of
    // what it covers.
    const auto backgroundOnly = [&] {
        double unusedOpacity = 0;
        return view.subviews().empty() && !layer.contents() && layer.shadowOpacity() == 0
            && !(layer.borderWidth() > 0) && !layer.transitionPicture(&unusedOpacity);
    };
    const bool group = view.alpha() < 1 && !backgroundOnly();
    const double backgroundAlpha = group ? 1 : view.alpha();
    if (group) cairo_push_group(cr);
    if (layer.shadowOpacity() > 0 && shows()) drawShadow(cr, layer, local.size);
    if (view.clipsToBounds()) {
        boundsPath(cr, local.size, radius);
        cairo_clip(cr);
    }
    if (const auto& mask = layer.mask()) {
        addShapeLayerPath(cr, *mask);
        cairo_clip(cr);
    }
    if (const auto background = view.backgroundColor(); background && background->alpha > 0 && shows()) {
        cairo_set_source_rgba(
            cr, background->red, background->green, background->blue, background->alpha * backgroundAlpha);
        boundsPath(cr, local.size, radius);
        cairo_fill(cr);
    }
    if (gfx::BitmapContext* contents = layer.contents(); contents && shows()) drawBitmap(cr, *contents, local.size);
    cairo_save(cr);
    const gfx::Rect bounds = view.bounds();
    cairo_translate(cr, -bounds.x(), -bounds.y());
    for (const auto& subview : view.subviews()) compositeView(cr, *subview, false, true, hiddenUntil);
    cairo_restore(cr);
    if (!shows()) {
        if (group) cairo_pop_group_to_source(cr);
        cairo_restore(cr);
        return;
    }
    if (const double width = std::min(layer.borderWidth(), std::min(local.width(), local.height()) / 2); width > 0) {
        const gfx::Color color = layer.borderColor();
        cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
        // The line lies inside the bounds: between the outline and the outline inset by the width.
        boundsPath(cr, local.size, radius);
        cairo_save(cr);
        cairo_translate(cr, width, width);
        boundsPath(cr, { local.width() - 2 * width, local.height() - 2 * width }, std::max(0.0, radius - width));
        cairo_restore(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_fill(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    }
    // A fade transition: the old picture over the new one, fading out.
    double oldOpacity = 0;
    if (gfx::BitmapContext* picture = layer.transitionPicture(&oldOpacity); picture && oldOpacity > 0) {
        cairo_push_group(cr);
        drawBitmap(cr, *picture, local.size);
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, oldOpacity);
    }
    if (group) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, view.alpha());
    }
    cairo_restore(cr);
}

// Of `view` and the views within it that paint every pixel of `area` (window points) with opaque colour by
// themselves (their background or their contents), the one composited last: nothing composited before it shows
// there. Null when none does. `offset` is where the superview's bounds origin lies in the window. Only what
// compositeView draws unchanged counts: a view faded, turned, masked or clipped to rounded corners answers none
// for itself and its subviews.
const View* lastCover(View& view, const gfx::Rect& area, gfx::Point offset, bool isRoot)
{
    if (view.isHidden() || view.alpha() < 1) return nullptr;
    const Layer& layer = view.layer();
    if (layer.mask() || !layer.presentationTransform().isIdentity()) return nullptr;
    const gfx::Rect frame = view.frame();
    const gfx::Point at = isRoot ? offset : gfx::Point(offset.x + frame.x(), offset.y + frame.y());
    const bool inside = gfx::Rect(at, frame.size).contains(area);
    if (view.clipsToBounds() && (!inside || layer.cornerRadius() > 0)) return nullptr;
    const View* cover = nullptr;
    if (inside) {
        const auto background = view.backgroundColor();
        const gfx::BitmapContext* contents = layer.contents();
        if ((background && background->alpha >= 1 && layer.cornerRadius() == 0) || (contents && contents->isOpaque()))
            cover = &view;
    }
    const gfx::Rect bounds = view.bounds();
    const gfx::Point inner(at.x - bounds.x(), at.y - bounds.y());
    for (const auto& subview : view.subviews())
        if (const View* within = lastCover(*subview, area, inner, false)) cover = within;
    return cover;
}

// A small spinner of eight spokes, as the status bar shows while the network is in use.
void drawActivityIndicator(gfx::BitmapContext& context, gfx::Point centre)
{
    for (int spoke = 0; spoke < 8; ++spoke) {
        context.saveGState();
        context.translateCTM(centre.x, centre.y);
        context.rotateCTM(spoke * M_PI / 4);
        context.setFillColor(gfx::Color::withWhite(1, 0.3 + 0.7 * spoke / 7));
        context.fillRect({ -0.75, 2.5, 1.5, 3.5 });
        context.restoreGState();
    }
}

} // namespace

Window::Window()
    : Window(Device::currentDevice().orientedScreenSize(), Device::currentDevice().scale())
{
}

Window::Window(gfx::Size size, double scale)
    : View(gfx::Rect(gfx::Point(), size))
    , m_scale(scale > 0 ? scale : 1)
    , m_alive(std::make_shared<bool>(true))
{
    remakeFrame();
    liveWindows().push_back(this);
    registerTurnObserver();
}

Window::~Window()
{
    if (isAboveNormalLevel()) invalidateWindowsBelow(gfx::Rect(0, 0, m_frame->width(), m_frame->height()));
    if (m_firstResponder) m_firstResponder->m_firstResponderOf = nullptr;
    if (g_keyWindow == this) g_keyWindow = nullptr;
    auto& windows = liveWindows();
    windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
    // Its touches hold views and recognizers of this tree: they go before the tree does.
    m_touchDispatcher.reset();
}

TouchDispatcher& Window::touchDispatcher()
{
    if (!m_touchDispatcher) m_touchDispatcher = std::make_shared<TouchDispatcher>(*this);
    return *m_touchDispatcher;
}

Responder* Window::nextResponder() const
{
    return &Application::sharedApplication();
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller)
{
    if (controller == m_rootViewController) return;
    std::shared_ptr<ViewController> old = std::move(m_rootViewController);
    m_rootViewController = std::move(controller);
    if (old) {
        old->beginAppearanceTransition(false, false);
        if (old->isViewLoaded() && old->view().superview() == this) old->view().removeFromSuperview();
        old->endAppearanceTransition();
    }
    if (m_rootViewController) {
        std::shared_ptr<View> view = m_rootViewController->viewRef();
        m_rootViewController->beginAppearanceTransition(true, false);
        view->setFrame(applicationFrame());
        view->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
        // Under whatever the window shows in front (presented controllers, an alert).
        insertSubview(view, 0);
        m_rootViewController->endAppearanceTransition();
    }
}

void Window::makeKeyAndVisible()
{
    g_keyWindow = this;
    setHidden(false);
    AlertCenter::defaultCenter().keyWindowChanged();
}

Window* Window::keyWindow()
{
    return g_keyWindow;
}

void Window::setModalOverlay(std::shared_ptr<View> overlay)
{
    if (overlay == m_modalOverlay) return;
    if (m_modalOverlay && m_modalOverlay->superview() == this) m_modalOverlay->removeFromSuperview();
    m_modalOverlay = std::move(overlay);
    if (m_modalOverlay) addSubview(m_modalOverlay);
}

void Window::setMenuView(std::shared_ptr<View> view)
{
    if (view == m_menuView) return;
    if (m_menuView && m_menuView->superview() == this) m_menuView->removeFromSuperview();
    m_menuView = std::move(view);
    if (m_menuView) {
        addSubview(m_menuView);
        if (m_modalOverlay && m_modalOverlay->superview() == this) addSubview(m_modalOverlay);
    }
}

View* Window::hitTest(gfx::Point point, const Event* event)
{
    if (m_modalOverlay && m_modalOverlay->superview() == this)
        return m_modalOverlay->hitTest(m_modalOverlay->convertPointFromView(point, this), event);
    return View::hitTest(point, event);
}

void Window::setScale(double scale)
{
    scale = scale > 0 ? scale : 1;
    if (scale == m_scale) return;
    m_scale = scale;
    remakeFrame();
    // Every bitmap was drawn at the old scale.
    std::vector<View*> pending { this };
    while (!pending.empty()) {
        View* view = pending.back();
        pending.pop_back();
        view->setNeedsDisplay();
        for (const auto& subview : view->subviews()) pending.push_back(subview.get());
    }
}

void Window::followDevice()
{
    const Device& device = Device::currentDevice();
    setFrame(gfx::Rect(gfx::Point(), device.orientedScreenSize()));
    setScale(device.scale());
}

gfx::Rect Window::applicationFrame() const
{
    const gfx::Rect b = bounds();
    return { 0, kStatusBarHeight, b.width(), std::max(0.0, b.height() - kStatusBarHeight) };
}

void Window::setStatusBarTimeText(const std::string& text)
{
    m_fixedTime = text;
    m_timeStale = true;
}

void Window::remakeFrame()
{
    const gfx::Size size = bounds().size;
    const int width = std::max(1, int(std::ceil(size.width * m_scale - 1e-9)));
    const int height = std::max(1, int(std::ceil(size.height * m_scale - 1e-9)));
    m_frame = gfx::BitmapContext::create(width, height);
    m_statusBar.reset();
    m_damage.assign(1, gfx::Rect(0, 0, width, height));
    m_needsUpdate = true;
}

void Window::setWindowLevel(double level)
{
    if (level == m_windowLevel) return;
    const gfx::Rect all(0, 0, m_frame->width(), m_frame->height());
    if (isAboveNormalLevel()) invalidateWindowsBelow(all);
    m_windowLevel = level;
    invalidatePixels(all);
}

void Window::invalidateWindowsBelow(const gfx::Rect& pixels)
{
    for (Window* window : liveWindows()) {
        if (window == this || window->isAboveNormalLevel()) continue;
        const double ratio = window->m_scale / m_scale;
        window->invalidatePixels(
            gfx::Rect(pixels.x() * ratio, pixels.y() * ratio, pixels.width() * ratio, pixels.height() * ratio));
    }
}

void Window::compositeUpperWindows(cairo_t* cr)
{
    std::vector<Window*> upper;
    for (Window* window : liveWindows())
        if (window->isAboveNormalLevel()) upper.push_back(window);
    std::stable_sort(
        upper.begin(), upper.end(), [](Window* a, Window* b) { return a->m_windowLevel < b->m_windowLevel; });
    for (Window* window : upper) {
        cairo_save(cr);
        cairo_scale(cr, m_scale, m_scale);
        cairo_translate(cr, window->m_frameOrigin.x, window->m_frameOrigin.y);
        compositeView(cr, *window, true);
        cairo_restore(cr);
    }
}

void Window::invalidatePixels(const gfx::Rect& rect)
{
    if (isAboveNormalLevel()) {
        invalidateWindowsBelow(rect.offsetBy(m_frameOrigin.x * m_scale, m_frameOrigin.y * m_scale));
        return;
    }
    const gfx::Rect clipped = outward(rect).intersection(gfx::Rect(0, 0, m_frame->width(), m_frame->height()));
    if (clipped.isEmpty()) return;
    for (gfx::Rect& damaged : m_damage) {
        if (damaged.contains(clipped)) return;
        // Areas that only touch stay apart: united, they would take in the pixels beside both.
        if (!damaged.intersection(clipped).isEmpty()) {
            damaged = damaged.united(clipped);
            return;
        }
    }
    m_damage.push_back(clipped);
    if (m_damage.size() > kMaxDamageRects) {
        gfx::Rect all = gfx::Rect::null();
        for (const gfx::Rect& damaged : m_damage) all = all.united(damaged);
        m_damage.assign(1, all);
    }
}

std::array<uint8_t, 4> Window::pixel(int x, int y) const
{
    return m_frame->pixel(x, m_frame->height() - 1 - y);
}

void Window::updateAllWindows()
{
    // Upper windows first: what they display is composited into the normal windows' frames.
    std::vector<Window*> windows = liveWindows();
    std::stable_partition(windows.begin(), windows.end(), [](Window* w) { return w->isAboveNormalLevel(); });
    for (Window* window : windows) {
        const auto& live = liveWindows();
        if (std::find(live.begin(), live.end(), window) != live.end()) window->update();
    }
}

void Window::update()
{
    const gfx::Size size = bounds().size;
    if (m_frame->width() != std::max(1, int(std::ceil(size.width * m_scale - 1e-9)))
        || m_frame->height() != std::max(1, int(std::ceil(size.height * m_scale - 1e-9))))
        remakeFrame();
    updateKeyboardPanel();
    // Views added since are kept under the menu and the overlay.
    if (m_menuView && m_menuView->superview() == this) {
        const auto& views = subviews();
        const bool overlayOnTop = m_modalOverlay && views.back() == m_modalOverlay;
        const size_t menuAt = views.size() - (overlayOnTop ? 2 : 1);
        if (views.size() <= menuAt || views[menuAt] != m_menuView) addSubview(m_menuView);
    }
    if (m_modalOverlay && (subviews().empty() || subviews().back() != m_modalOverlay)) addSubview(m_modalOverlay);
    if (m_needsUpdate) {
        m_needsUpdate = false;
        layoutIfNeeded();
        displayIfNeeded();
    }
    if (isAboveNormalLevel()) return;
    if (refreshStatusBar()) invalidatePixels(gfx::Rect(0, 0, m_frame->width(), kStatusBarHeight * m_scale));
    // Layout and display above may have asked for more; that waits for the next turn.
    if (!m_damage.empty()) composite();
}

bool Window::refreshStatusBar()
{
    // Drawn again only when what it shows changes; the clock is read when the minute turns, not every turn.
    bool changed = !m_statusBar;
    if (const bool activity = Application::sharedApplication().isNetworkActivityIndicatorVisible();
        activity != m_shownActivity) {
        m_shownActivity = activity;
        changed = true;
    }
    if (m_timeStale) {
        m_timeStale = false;
        std::string time = m_fixedTime.empty() ? wallClockTime() : m_fixedTime;
        if (time != m_shownTime) {
            m_shownTime = std::move(time);
            changed = true;
        }
    }
    if (m_fixedTime.empty() && !m_minuteTickScheduled) {
        m_minuteTickScheduled = true;
        std::weak_ptr<bool> alive = m_alive;
        fnd::RunLoop::main().perform(
            [this, alive] {
                if (alive.expired()) return;
                m_minuteTickScheduled = false;
                m_timeStale = true;
            },
            secondsToNextMinute());
    }
    if (!changed) return false;
    const int width = m_frame->width(), height = int(std::ceil(kStatusBarHeight * m_scale));
    if (m_statusBar)
        m_statusBar->reset();
    else
        m_statusBar = gfx::BitmapContext::create(width, height);
    if (!m_statusBar) return false;
    const std::string& time = m_shownTime;
    gfx::BitmapContext& bar = *m_statusBar;
    bar.setFillColor(gfx::Color::blackColor());
    bar.fillRect({ 0, 0, double(width), double(height) });
    bar.scaleCTM(m_scale, m_scale);
    const double barWidth = width / m_scale;
    const txt::FontRef font = systemFontOfSize(12);
    const gfx::Size textSize = sizeWithFont(time, font, { barWidth, kStatusBarHeight });
    const double top = std::floor((kStatusBarHeight + textSize.height) / 2);
    bar.setFillColor(gfx::Color::whiteColor());
    drawInRect(bar, time, { 0, top - textSize.height, barWidth, textSize.height }, font, TextAlignment::Center);
    if (m_shownActivity) drawActivityIndicator(bar, { 14, kStatusBarHeight / 2 });
    return true;
}

std::unique_ptr<gfx::BitmapContext> Window::renderView(View& view, double scale)
{
    const gfx::Size size = view.bounds().size;
    const int width = int(std::ceil(size.width * scale - 1e-9)), height = int(std::ceil(size.height * scale - 1e-9));
    if (width <= 0 || height <= 0) return nullptr;
    auto picture = gfx::BitmapContext::create(std::min(width, 16384), std::min(height, 16384));
    if (!picture) return nullptr;
    cairo_surface_t* target = cairo_get_target(gfx::BitmapContextAccess::cairo(*picture));
    cairo_surface_flush(target);
    cairo_t* cr = cairo_create(target);
    cairo_scale(cr, scale, scale);
    compositeView(cr, view, true, false);
    cairo_destroy(cr);
    cairo_surface_mark_dirty(target);
    return picture;
}

void Window::composite()
{
    cairo_surface_t* target = cairo_get_target(gfx::BitmapContextAccess::cairo(*m_frame));
    cairo_surface_flush(target);
    cairo_t* cr = cairo_create(target);
    for (const gfx::Rect& damaged : m_damage) {
        cairo_save(cr);
        cairo_rectangle(cr, damaged.x(), damaged.y(), damaged.width(), damaged.height());
        cairo_clip(cr);
        // Black shows where nothing is drawn; where a view paints over all of it, the fill would only be
        // painted over again (a full frame's pass while the reading surface animates).
        const gfx::Rect area(
            damaged.x() / m_scale, damaged.y() / m_scale, damaged.width() / m_scale, damaged.height() / m_scale);
        // Views beneath the last one that paints over all of it would only be painted over again.
        const View* cover = lastCover(*this, area, gfx::Point(), true);
        if (!cover) {
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_set_source_rgba(cr, 0, 0, 0, 1);
            cairo_paint(cr);
            fnd::countPixelPass(fnd::PixelPass::Fill, int64_t(damaged.width() * damaged.height()));
        }
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_save(cr);
        cairo_scale(cr, m_scale, m_scale);
        compositeView(cr, *this, true, true, cover ? &cover : nullptr);
        cairo_restore(cr);
        if (m_statusBar) drawBitmap(cr, *m_statusBar, { double(m_statusBar->width()), double(m_statusBar->height()) });
        compositeUpperWindows(cr);
        cairo_restore(cr);
        fnd::countPixelPass(fnd::PixelPass::Composite, int64_t(damaged.width() * damaged.height()));
    }
    cairo_destroy(cr);
    cairo_surface_mark_dirty(target);
    m_damage.clear();
    ++m_frameSerial;
}

bool Window::wantsKeyboardPanel() const
{
    // A first responder taken out of this window (its screen dismissed) shows no keyboard here.
    return !isAboveNormalLevel() && m_firstResponder && m_firstResponder->acceptsTypedText()
        && m_firstResponder->responderWindow() == this
        && Device::currentDevice().userInterfaceIdiom() == UserInterfaceIdiom::Phone;
}

gfx::Rect Window::keyboardFrame() const
{
    if (!wantsKeyboardPanel()) return {};
    const gfx::Rect b = bounds();
    const double height = KeyboardPanel::heightFor(b.width() > b.height());
    return { 0, b.height() - height, b.width(), height };
}

void Window::updateKeyboardPanel()
{
    if (!wantsKeyboardPanel()) {
        if (m_keyboardPanel && m_keyboardPanel->superview() == this) {
            fnd::NotificationCenter::defaultCenter().post(UIKeyboardWillHideNotification, this);
            m_keyboardPanel->removeFromSuperview();
        }
        return;
    }
    if (!m_keyboardPanel) m_keyboardPanel = std::make_shared<KeyboardPanel>();
    if (m_keyboardPanel->superview() != this)
        fnd::NotificationCenter::defaultCenter().post(UIKeyboardWillShowNotification, this);
    const gfx::Rect frame = keyboardFrame();
    if (m_keyboardPanel->frame() != frame) {
        m_keyboardPanel->setFrame(frame);
        m_keyboardPanel->setNeedsDisplay();
    }
    // In front of the views; the menu and the overlay go back over it below.
    const auto& views = subviews();
    size_t top = views.size();
    while (top > 0 && (views[top - 1] == m_menuView || views[top - 1] == m_modalOverlay)) --top;
    if (top == 0 || views[top - 1] != m_keyboardPanel) {
        addSubview(m_keyboardPanel);
        if (m_menuView && m_menuView->superview() == this) addSubview(m_menuView);
        if (m_modalOverlay && m_modalOverlay->superview() == this) addSubview(m_modalOverlay);
    }
}

bool Window::deliverTypedText(const std::string& text)
{
    Responder* responder = m_firstResponder;
    if (!responder || !responder->acceptsTypedText()) return false;
    responder->insertText(text);
    return true;
}

bool Window::deliverDeleteBackward()
{
    Responder* responder = m_firstResponder;
    if (!responder || !responder->acceptsTypedText()) return false;
    responder->deleteBackward();
    return true;
}

bool Window::deliverCancel()
{
    Responder* responder = m_firstResponder;
    if (!responder || !responder->acceptsTypedText()) return false;
    responder->cancelTyping();
    return true;
}

bool Window::deliverPageTurn(PageSide side)
{
    const gfx::Rect b = bounds();
    const double x = side == PageSide::Right ? b.maxX() - b.width() / 16 : b.minX() + b.width() / 16;
    View* view = hitTest({ x, b.midY() }, nullptr);
    return view && view->turnPage(side);
}

} // namespace lumentra::ui
