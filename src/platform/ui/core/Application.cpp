/*
 * Holds the process-wide application object. Indicator changes may come from several threads and
 * reach the observers one at a time, in the order they were made. Opening a URL goes from its
 * scheme, to a check that some program takes that scheme, to the opener; the check and the opener
 * use the desktop's xdg tools unless replacements are set.
 */
#include "ui/core/Application.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

#include "foundation/Bundle.h"
#include "foundation/Log.h"

#include "foundation/NotificationCenter.h"
#include "foundation/Text.h"
#include "foundation/RunLoop.h"
#include "ui/core/ApplicationNotifications.h"
#include "ui/presentation/AlertView.h"

namespace lumentra::ui {

namespace {
constexpr const char* kIndicatorChange = "networkActivityIndicatorVisible";

// C linkage makes this the C library's own variable despite the enclosing namespace; the spawned
// programs inherit it as their environment.
extern "C" char** environ;

// Starts `xdg-open url` in a grandchild, so that nothing waits for the browser and no zombie is left.
bool openWithXdgOpen(const std::string& url)
{
    if (url.empty()) return false;
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        pid_t opener = 0;
        char* argv[] = { const_cast<char*>("xdg-open"), const_cast<char*>(url.c_str()), nullptr };
        const int status = posix_spawnp(&opener, "xdg-open", nullptr, nullptr, argv, environ);
        // The middle process leaves without waiting, so the opener is orphaned and reaped by the
        // system. _exit skips the exit handlers and buffered output copied from the parent.
        _exit(status == 0 ? 0 : 127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    // True says only that xdg-open was started, not that it found a program for the address.
    const bool started = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!started) fnd::logf(fnd::LogLevel::Error, "xdg-open could not be started for %s", url.c_str());
    return started;
}
// The scheme in lower case; "" when the text names none (RFC 3986: a letter, then letters, digits, "+", "-", ".").
std::string schemeOf(const std::string& url)
{
    // "MailTo:x" gives "mailto"; "3d:x" gives "" because a digit can't come first, and so does
    // ":x".
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return "";
    std::string scheme;
    for (size_t i = 0; i < colon; ++i) {
        const char c = url[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) return "";
        scheme += static_cast<char>(letter ? (c | 0x20) : c);
    }
    return scheme;
}

// Asks the desktop which program takes `scheme`; none when xdg-mime is missing or names nothing.
bool desktopTakesScheme(const std::string& scheme)
{
    int out[2];
    // Close-on-exec keeps both pipe ends out of the spawned program, which gets just the copy made
    // as its standard output.
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string type = "x-scheme-handler/" + scheme;
    char* argv[] = { const_cast<char*>("xdg-mime"), const_cast<char*>("query"), const_cast<char*>("default"),
        const_cast<char*>(type.c_str()), nullptr };
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "xdg-mime", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed before reading, or read would never report the end of
    // the output.
    close(out[1]);
    std::string answer;
    if (spawned == 0) {
        char buffer[256];
        ssize_t n = 0;
        // Read to the end before waiting for the child, which could otherwise block on a full pipe
        // while the parent waits for it.
        while ((n = read(out[0], buffer, sizeof buffer)) != 0) {
            if (n < 0) {
                if (errno == EINTR) continue;
                break;
            }
            answer.append(buffer, static_cast<size_t>(n));
        }
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) { }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) answer.clear();
    }
    close(out[0]);
    // An answer of nothing but a line break counts as none.
    return !fnd::trimWhitespace(answer).empty();
}
} // namespace

Application& Application::sharedApplication()
{
    // Never deleted, so it stays usable while other static objects are being destroyed.
    static Application* application = new Application();
    return *application;
}

void Application::setNetworkActivityIndicatorVisible(bool visible)
{
    {
        std::lock_guard lock(m_indicatorMutex);
        // The exchange happens under the lock so that the queue has the same order as the values.
        // Setting the current value again queues nothing.
        if (m_networkActivityIndicatorVisible.exchange(visible) == visible) return;
        m_indicatorChanges.push_back(visible);
        // A thread already telling the observers tells them this change too, after the ones before it.
        if (m_indicatorTelling) return;
        m_indicatorTelling = true;
    }
    for (;;) {
        bool change = false;
        {
            std::lock_guard lock(m_indicatorMutex);
            if (m_indicatorChanges.empty()) {
                // Cleared under the same lock that found the queue empty; otherwise a change
                // queued in between would be left untold.
                m_indicatorTelling = false;
                break;
            }
            change = m_indicatorChanges.front();
            m_indicatorChanges.pop_front();
        }
        // Posted with the lock released, so an observer may set the indicator itself: that call
        // queues its change and returns, and this loop delivers it next. Likewise, if one thread
        // is telling of true while another sets false, the first thread posts both.
        m_indicatorObservers.post(
            kIndicatorChange, this, fnd::Value::dictionary({ { "new", fnd::Value::boolean(change) } }));
    }
    // The windows draw it at their next update: a main loop that waits for events is woken for it.
    fnd::RunLoop::main().wake();
}

fnd::ObserverToken Application::addNetworkActivityIndicatorObserver(std::function<void(bool visible)> callback)
{
    return m_indicatorObservers.addObserver(
        kIndicatorChange, [callback = std::move(callback)](const fnd::Notification& change) {
            callback(change.userInfo.get("new").asBool());
        });
}

void Application::removeNetworkActivityIndicatorObserver(fnd::ObserverToken token)
{
    m_indicatorObservers.removeObserver(token);
}

void Application::simulateMemoryWarning()
{
    fnd::RunLoop::main().performOrRun([this] {
        fnd::NotificationCenter::defaultCenter().post(UIApplicationDidReceiveMemoryWarningNotification, this);
    });
}

bool Application::openURL(const std::string& url, bool alertWhenNothingOpens)
{
    const std::string scheme = schemeOf(url);
    if (scheme.empty()) return false;
    if (scheme != "http" && scheme != "https" && scheme != "file") {
        // Asked beforehand because the default opener reports success as soon as xdg-open starts,
        // even when no program takes the scheme. A scheme nobody takes answers false here, without
        // the alert.
        if (!(m_schemeHandlerLookup ? m_schemeHandlerLookup(scheme) : desktopTakesScheme(scheme))) return false;
    }
    if (m_urlOpener ? m_urlOpener(url) : openWithXdgOpen(url)) return true;
    if (!alertWhenNothingOpens) return false;
    // The address was the desktop's to open and nothing took it: the user hears of it, as of a missing mailer.
    AlertView::create(fnd::localizedString("Cannot Open"),
        fnd::substituteFormat(fnd::localizedString("No program on this computer opens %@."), { url }), {},
        fnd::localizedString("OK"), {})
        ->show();
    return false;
}

Application::SchemeHandlerLookup Application::setSchemeHandlerLookup(SchemeHandlerLookup lookup)
{
    // Hands back the previous lookup so that a caller can restore it; an empty one brings back the
    // desktop query.
    return std::exchange(m_schemeHandlerLookup, std::move(lookup));
}

Application::URLOpener Application::setURLOpener(URLOpener opener)
{
    // As with the lookup, the previous opener is returned, and an empty one means xdg-open.
    return std::exchange(m_urlOpener, std::move(opener));
}

} // namespace lumentra::ui
