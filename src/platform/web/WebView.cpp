#include "web/WebView.h"

#include "web/WebCookies.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>

#include "foundation/RunLoop.h"
#include "foundation/URL.h"
#include "foundation/net/HTTPCookieStorage.h"
#include "foundation/net/URLError.h"
#include "graphics/BitmapContextAccess.h"
#include "ui/core/Layer.h"
#include "ui/core/Touch.h"
#include "web/PageInput.h"
#include "web/WebContext.h"

namespace lumentra::web {

namespace {

constexpr double kScriptPatienceSeconds = 5;
// How far a finger moves (points) before it drags the page rather than taps it.
constexpr double kDragThreshold = 10;

// The schemes the view loads; any other address is only reported to the delegate.
bool loadsScheme(const std::string& url)
{
    const auto colon = url.find(':');
    if (colon == std::string::npos) return false;
    std::string scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return scheme == "http" || scheme == "https" || scheme == "file" || scheme == "about" || scheme == "data";
}

NavigationType navigationTypeOf(WebKitNavigationType type)
{
    switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
        return NavigationType::LinkClicked;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
        return NavigationType::FormSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
        return NavigationType::BackForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
        return NavigationType::Reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
        return NavigationType::FormResubmitted;
    case WEBKIT_NAVIGATION_TYPE_OTHER:
        break;
    }
    return NavigationType::Other;
}

// A failed load in the platform's terms: URL loading's codes, and WebKit's own for what its policy stopped.
fnd::Error platformError(const GError* error, const char* uri)
{
    std::string domain = fnd::NSURLErrorDomain;
    long code = fnd::NSURLErrorUnknown;
    if (error->domain == WEBKIT_POLICY_ERROR) {
        domain = WebKitErrorDomain;
        code = error->code;
    } else if (error->domain == WEBKIT_NETWORK_ERROR) {
        switch (error->code) {
        case WEBKIT_NETWORK_ERROR_CANCELLED:
            code = fnd::NSURLErrorCancelled;
            break;
        case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST:
            code = fnd::NSURLErrorFileDoesNotExist;
            break;
        case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL:
            code = fnd::NSURLErrorUnsupportedURL;
            break;
        case WEBKIT_NETWORK_ERROR_TRANSPORT:
            code = fnd::NSURLErrorCannotConnectToHost;
            break;
        default:
            break;
        }
    } else if (error->domain == G_IO_ERROR) {
        switch (error->code) {
        case G_IO_ERROR_NOT_FOUND:
            code = fnd::NSURLErrorFileDoesNotExist;
            break;
        case G_IO_ERROR_IS_DIRECTORY:
            code = fnd::NSURLErrorFileIsDirectory;
            break;
        case G_IO_ERROR_PERMISSION_DENIED:
            code = fnd::NSURLErrorNoPermissionsToReadFile;
            break;
        case G_IO_ERROR_CANCELLED:
            code = fnd::NSURLErrorCancelled;
            break;
        case G_IO_ERROR_TIMED_OUT:
            code = fnd::NSURLErrorTimedOut;
            break;
        case G_IO_ERROR_CONNECTION_REFUSED:
        case G_IO_ERROR_HOST_UNREACHABLE:
        case G_IO_ERROR_NETWORK_UNREACHABLE:
            code = fnd::NSURLErrorCannotConnectToHost;
            break;
        default:
            break;
        }
    } else if (error->domain == G_RESOLVER_ERROR) {
        code = fnd::NSURLErrorCannotFindHost;
    } else if (error->domain == G_TLS_ERROR) {
        code = fnd::NSURLErrorSecureConnectionFailed;
    }
    fnd::Value info = fnd::Value::dictionary();
    info.set(fnd::NSLocalizedDescriptionKey, fnd::Value(std::string(error->message ? error->message : "")));
    if (uri) info.set(fnd::NSURLErrorFailingURLStringErrorKey, fnd::Value(std::string(uri)));
    return fnd::Error(domain, code, std::move(info));
}

// WebKit lets the script engine that holds the answers go some seconds after the last answer, and starts a new
// one for the next. Kept for the life of the process, the first serves every answer; and the engine is never torn
// down under the sanitizers, whose type checks (in the program's copy of the standard library, which the engine's
// own code calls) cannot see its unchecked types.
void keepScriptEngine(JSCValue* value)
{
    static JSCContext* kept = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
    (void)kept;
}

// An input-method context of the view's own. It composes nothing (typed keys reach the page as they come) but hears
// WebKit say when one of the page's fields takes or loses the focus: the keyboard panel shows while one has it.
struct LumentraFieldFocus {
    WebKitInputMethodContext parent;
    gboolean focused;
    // Told of each change, on GLib's dispatch.
    void (*changed)(gpointer data);
    gpointer data;
};
struct LumentraFieldFocusClass {
    WebKitInputMethodContextClass parent_class;
};

G_DEFINE_TYPE(LumentraFieldFocus, lumentra_field_focus, WEBKIT_TYPE_INPUT_METHOD_CONTEXT)

void setFieldFocus(WebKitInputMethodContext* context, gboolean focused)
{
    auto* focus = reinterpret_cast<LumentraFieldFocus*>(context);
    if (focus->focused == focused) return;
    focus->focused = focused;
    if (focus->changed) focus->changed(focus->data);
}

void lumentra_field_focus_class_init(LumentraFieldFocusClass* klass)
{
    WebKitInputMethodContextClass* context = WEBKIT_INPUT_METHOD_CONTEXT_CLASS(klass);
    context->notify_focus_in = [](WebKitInputMethodContext* c) { setFieldFocus(c, TRUE); };
    context->notify_focus_out = [](WebKitInputMethodContext* c) { setFieldFocus(c, FALSE); };
}

void lumentra_field_focus_init(LumentraFieldFocus* focus)
{
    focus->focused = FALSE;
    focus->changed = nullptr;
    focus->data = nullptr;
}

} // namespace

// The page off the screen and what the view knows of it. Signal handlers only note what happened and queue the
// delegate's calls on the main run loop: the delegate then runs outside GLib's dispatch, free to evaluate
// scripts, start loads or let the view go.
struct WebView::Page {
    WebView& owner;
    // Cleared when the page goes, so that calls queued for the delegate find no view.
    std::shared_ptr<WebView*> self;
    std::optional<fnd::URLRequest> requested;
    GtkWidget* window = nullptr;
    WebKitWebView* webView = nullptr;
    std::unique_ptr<GLibPumping> pumping;
    std::unique_ptr<PageInput> input;
    GObjectRef<LumentraFieldFocus> fieldFocus;
    int pixelWidth = 0;
    int pixelHeight = 0;
    double zoom = 0;
    // A page wider than the view shrinks by this much (scalesPageToFit).
    double fit = 1;
    bool drawn = false;
    bool failed = false;
    uint64_t frames = 0;
    // The address a new-window navigation was allowed for: its navigation here is not asked about again.
    std::string allowed;

    // Finger tracking for taps and drags (points, in the view).
    bool tracking = false;
    bool dragging = false;
    gfx::Point down;
    gfx::Point last;

    explicit Page(WebView& view)
        : owner(view)
        , self(std::make_shared<WebView*>(&view))
    {
    }

    ~Page()
    {
        *self = nullptr;
        input.reset();
        if (fieldFocus) fieldFocus.get()->changed = nullptr;
        if (webView) g_signal_handlers_disconnect_by_data(webView, this);
        if (window) {
            g_signal_handlers_disconnect_by_data(window, this);
            gtk_widget_destroy(window);
        }
    }

    bool live() const { return webView != nullptr; }

    void start()
    {
        webView = WebContext::newPageView();
        if (!webView) return;
        pumping = std::make_unique<GLibPumping>();
        window = gtk_offscreen_window_new();
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(webView));
        g_signal_connect(webView, "decide-policy", G_CALLBACK(onDecidePolicy), this);
        g_signal_connect(webView, "load-changed", G_CALLBACK(onLoadChanged), this);
        g_signal_connect(webView, "load-failed", G_CALLBACK(onLoadFailed), this);
        g_signal_connect(window, "damage-event", G_CALLBACK(onDamage), this);
        input = std::make_unique<PageInput>(GTK_WIDGET(webView), window);
        fieldFocus = GObjectRef<LumentraFieldFocus>::adopt(
            static_cast<LumentraFieldFocus*>(g_object_new(lumentra_field_focus_get_type(), nullptr)));
        fieldFocus.get()->data = this;
        fieldFocus.get()->changed = [](gpointer data) {
            // A turn of the main loop, whose window update shows or takes away the keyboard panel.
            static_cast<Page*>(data)->queue([](WebView&) { });
        };
        webkit_web_view_set_input_method_context(webView, WEBKIT_INPUT_METHOD_CONTEXT(fieldFocus.get()));
        sizeToView();
        gtk_widget_show_all(window);
    }

    void sizeToView()
    {
        if (!live()) return;
        ui::Layer& layer = owner.layer();
        const int width = std::max(1, layer.pixelWidth());
        const int height = std::max(1, layer.pixelHeight());
        const double scale = layer.contentsScale() * fit;
        if (width != pixelWidth || height != pixelHeight) {
            pixelWidth = width;
            pixelHeight = height;
            gtk_widget_set_size_request(GTK_WIDGET(webView), width, height);
            gtk_window_resize(GTK_WINDOW(window), width, height);
        }
        if (scale != zoom) {
            zoom = scale;
            webkit_web_view_set_zoom_level(webView, scale);
        }
    }

    // Runs `call` on the main run loop, when the view is still there then.
    void queue(std::function<void(WebView&)> call)
    {
        fnd::RunLoop::main().perform([weak = std::weak_ptr<WebView*>(self), call = std::move(call)] {
            const auto held = weak.lock();
            if (held && *held) call(**held);
        });
    }

    static gboolean onDecidePolicy(
        WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data)
    {
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
        auto* page = static_cast<Page*>(data);
        WebKitNavigationAction* action
            = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        std::string url = uri ? uri : "";
        const NavigationType navigation = navigationTypeOf(webkit_navigation_action_get_navigation_type(action));
        const bool newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
        if (!newWindow && !page->allowed.empty() && url == page->allowed) {
            page->allowed.clear();
            webkit_policy_decision_use(decision);
            return TRUE;
        }
        // The answer waits for the delegate, which is asked outside GLib's dispatch.
        auto held = GObjectRef<WebKitPolicyDecision>::retain(decision);
        page->queue([held = std::make_shared<GObjectRef<WebKitPolicyDecision>>(std::move(held)), url, navigation,
                        newWindow](WebView& view) {
            const bool allowed = !view.m_delegate
                || view.m_delegate->webViewShouldStartLoadWithRequest(view, fnd::URLRequest(url), navigation);
            if (!view.m_page->live()) return;
            if (!allowed || !loadsScheme(url) || newWindow) {
                webkit_policy_decision_ignore(held->get());
                // A page that asks for a window of its own is shown here.
                if (allowed && newWindow && loadsScheme(url)) {
                    view.m_page->allowed = url;
                    webkit_web_view_load_uri(view.m_page->webView, url.c_str());
                }
                return;
            }
            webkit_policy_decision_use(held->get());
        });
        return TRUE;
    }

    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data)
    {
        auto* page = static_cast<Page*>(data);
        switch (event) {
        case WEBKIT_LOAD_STARTED:
            page->failed = false;
            page->queue([](WebView& view) {
                if (view.m_delegate) view.m_delegate->webViewDidStartLoad(view);
            });
            break;
        case WEBKIT_LOAD_FINISHED:
            // A failed load finishes too; its failure was its end.
            if (page->failed) break;
            page->queue([](WebView& view) {
                if (view.m_scalesPageToFit) view.m_page->fitToWidth();
                if (view.m_delegate) view.m_delegate->webViewDidFinishLoad(view);
            });
            break;
        case WEBKIT_LOAD_REDIRECTED:
        case WEBKIT_LOAD_COMMITTED:
            break;
        }
    }

    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data)
    {
        auto* page = static_cast<Page*>(data);
        page->failed = true;
        page->queue([failure = platformError(error, uri)](WebView& view) {
            if (view.m_delegate) view.m_delegate->webViewDidFailLoadWithError(view, failure);
        });
        // No error page of WebKit's own: the delegate decides what the user sees.
        return TRUE;
    }

    static gboolean onDamage(GtkWidget*, GdkEvent*, gpointer data)
    {
        auto* page = static_cast<Page*>(data);
        page->drawn = true;
        page->owner.setNeedsDisplay();
        return FALSE;
    }

    // Scrolls the page by (dx, dy) page points at once; runs in the page's turn, unwaited for.
    void scrollBy(double dx, double dy)
    {
        if (!live()) return;
        char script[128];
        std::snprintf(script, sizeof script, "window.scrollBy(%.3f,%.3f)", dx, dy);
        webkit_web_view_evaluate_javascript(webView, script, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    }

    // Shrinks a page wider than the view to the view's width (once its layout is known).
    void fitToWidth()
    {
        const double pointWidth = owner.bounds().width();
        const std::string width = evaluate("document.documentElement.scrollWidth");
        const double pageWidth = std::atof(width.c_str());
        if (!(pageWidth > 0) || !(pointWidth > 0)) return;
        // The page's width at the present shrink, in points at no shrink.
        const double wanted = std::min(1.0, pointWidth / (pageWidth * fit));
        if (std::abs(wanted - fit) < 0.001) return;
        fit = wanted;
        sizeToView();
    }

    std::string evaluate(const std::string& script)
    {
        if (!live()) return {};
        struct Result {
            bool done = false;
            std::string text;
        };
        // Shared with the callback, which may come after the wait gave up.
        auto* result = new std::shared_ptr<Result>(std::make_shared<Result>());
        const std::shared_ptr<Result> mine = *result;
        webkit_web_view_evaluate_javascript(
            webView, script.c_str(), -1, nullptr, nullptr, nullptr,
            [](GObject* object, GAsyncResult* async, gpointer data) {
                std::unique_ptr<std::shared_ptr<Result>> result(static_cast<std::shared_ptr<Result>*>(data));
                GError* error = nullptr;
                JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), async, &error);
                if (value) {
                    keepScriptEngine(value);
                    if (!jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
                        gchar* text = jsc_value_to_string(value);
                        (*result)->text = text ? text : "";
                        g_free(text);
                    }
                    g_object_unref(value);
                }
                if (error) g_error_free(error);
                (*result)->done = true;
            },
            result);
        bool gaveUp = false;
        const guint timer = g_timeout_add(
            guint(kScriptPatienceSeconds * 1000),
            [](gpointer flag) -> gboolean {
                *static_cast<bool*>(flag) = true;
                return G_SOURCE_REMOVE;
            },
            &gaveUp);
        while (!mine->done && !gaveUp) g_main_context_iteration(nullptr, TRUE);
        if (!gaveUp) g_source_remove(timer);
        return mine->done ? mine->text : std::string();
    }
};

WebView::WebView(const gfx::Rect& frame)
    : View(frame)
    , m_page(std::make_unique<Page>(*this))
{
    m_page->start();
}

WebView::~WebView() = default;

bool WebView::canShowPages()
{
    return WebContext::gtkStarted();
}

void WebView::loadRequest(const fnd::URLRequest& request)
{
    m_page->requested = request;
    if (!m_page->live()) return;
    m_page->fit = 1;
    m_page->sizeToView();
    auto uriRequest = GObjectRef<WebKitURIRequest>::adopt(webkit_uri_request_new(request.url().c_str()));
    if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(uriRequest.get()))
        for (const auto& [field, value] : request.allHTTPHeaderFields())
            soup_message_headers_replace(headers, field.c_str(), value.c_str());
    webkit_web_view_load_request(m_page->webView, uriRequest.get());
}

std::optional<fnd::URLRequest> WebView::request() const
{
    if (m_page->live())
        if (const char* uri = webkit_web_view_get_uri(m_page->webView); uri && *uri) return fnd::URLRequest(uri);
    return m_page->requested;
}

void WebView::reload()
{
    if (m_page->live()) webkit_web_view_reload(m_page->webView);
}

void WebView::stopLoading()
{
    if (m_page->live()) webkit_web_view_stop_loading(m_page->webView);
}

bool WebView::isLoading() const
{
    return m_page->live() && webkit_web_view_is_loading(m_page->webView);
}

void WebView::scrollRectToVisible(const gfx::Rect& rect)
{
    if (!m_page->live()) return;
    // The least scroll that shows the rectangle, as a scroll view does it; page points are CSS pixels.
    char script[512];
    std::snprintf(script, sizeof script,
        "(function(x,y,w,h){var l=window.scrollX,t=window.scrollY,vw=window.innerWidth,vh=window.innerHeight;"
        "if(x<l||w>vw)l=x;else if(x+w>l+vw)l=x+w-vw;if(y<t||h>vh)t=y;else if(y+h>t+vh)t=y+h-vh;"
        "window.scrollTo(l,t);})(%g,%g,%g,%g)",
        rect.x(), rect.y(), rect.width(), rect.height());
    webkit_web_view_evaluate_javascript(m_page->webView, script, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void WebView::setScalesPageToFit(bool scales)
{
    if (scales == m_scalesPageToFit) return;
    m_scalesPageToFit = scales;
    if (scales) {
        if (!isLoading()) m_page->fitToWidth();
    } else {
        m_page->fit = 1;
        m_page->sizeToView();
    }
}

std::string WebView::stringByEvaluatingJavaScriptFromString(const std::string& script)
{
    return m_page->evaluate(script);
}

bool WebView::deleteCookiesForURL(const std::string& url)
{
    return web::deleteCookiesForURL(url);
}

std::string WebView::pageTitle()
{
    return stringByEvaluatingJavaScriptFromString("document.title");
}

uint64_t WebView::framesReceived() const
{
    return m_page->frames;
}

bool WebView::canBecomeFirstResponder() const
{
    return true;
}

bool WebView::acceptsTypedText() const
{
    return m_page->live() && m_page->fieldFocus && m_page->fieldFocus.get()->focused;
}

void WebView::insertText(const std::string& text)
{
    if (m_page->input) m_page->input->typeText(text);
}

void WebView::deleteBackward()
{
    if (m_page->input) m_page->input->typeBackspace();
}

void WebView::touchesBegan(const ui::TouchSet& touches, const ui::Event&)
{
    if (m_page->tracking || touches.empty()) return;
    Page& page = *m_page;
    page.tracking = true;
    page.dragging = false;
    page.down = page.last = touches.front()->locationInView(this);
    becomeFirstResponder();
}

void WebView::touchesMoved(const ui::TouchSet& touches, const ui::Event&)
{
    Page& page = *m_page;
    if (!page.tracking || touches.empty()) return;
    const gfx::Point now = touches.front()->locationInView(this);
    if (!page.dragging && std::hypot(now.x - page.down.x, now.y - page.down.y) < kDragThreshold) return;
    page.dragging = true;
    // The content follows the finger, point for point: a finger moving up scrolls the page down.
    page.scrollBy((page.last.x - now.x) / page.fit, (page.last.y - now.y) / page.fit);
    page.last = now;
}

void WebView::touchesEnded(const ui::TouchSet& touches, const ui::Event&)
{
    Page& page = *m_page;
    if (!page.tracking) return;
    page.tracking = false;
    if (!page.dragging && page.input) page.input->click(page.down, layer().contentsScale());
}

void WebView::touchesCancelled(const ui::TouchSet&, const ui::Event&)
{
    m_page->tracking = false;
}

void WebView::layoutSubviews()
{
    View::layoutSubviews();
    m_page->sizeToView();
}

void WebView::displayLayer(ui::Layer& layer)
{
    Page& page = *m_page;
    if (!page.live() || !page.drawn) return;
    page.sizeToView();
    cairo_surface_t* surface = gtk_offscreen_window_get_surface(GTK_OFFSCREEN_WINDOW(page.window));
    if (!surface) return;
    const int width = layer.pixelWidth(), height = layer.pixelHeight();
    if (width <= 0 || height <= 0) return;
    std::unique_ptr<gfx::BitmapContext> fresh;
    gfx::BitmapContext* target = layer.contents();
    if (!target || !target->isOpaque() || target->width() != width || target->height() != height) {
        fresh = gfx::BitmapContext::createOpaque(width, height);
        if (!fresh) return;
        target = fresh.get();
    }
    cairo_t* cr = gfx::BitmapContextAccess::cairo(*target);
    cairo_save(cr);
    // Device pixels, top row first, whatever the context's own transform.
    cairo_identity_matrix(cr);
    cairo_reset_clip(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_flush(cairo_get_target(cr));
    ++page.frames;
    if (fresh)
        layer.setContents(std::move(fresh));
    else
        layer.contentsChanged();
}

} // namespace lumentra::web
