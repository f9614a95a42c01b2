/*
 * Forgets one site's cookies in three places, in turn: URL loading's storage, the running WebKit
 * context, then the SQLite file itself. WebKit works by callbacks, so its part is made to look
 * synchronous: a heap-held count of outstanding answers is shared with the callbacks, and GLib's
 * main context is run by hand while that count is above zero. Only this middle step decides the
 * result; a failure in the file is logged at most.
 */
#include "web/WebCookies.h"

#include <sqlite3.h>
#include <webkit2/webkit2.h>

#include <chrono>

#include "foundation/AppHome.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/Text.h"
#include "foundation/URL.h"
#include "foundation/net/HTTPCookieStorage.h"
#include "system/SqliteConnection.h"
#include "system/SqliteStatement.h"
#include "web/WebContext.h"

namespace lumentra::web {

namespace {

// WebKit answers within milliseconds; a process that does not answer must not hold a logout for ever.
constexpr auto kPatience = std::chrono::seconds(5);

struct PendingDeletion {
    WebKitCookieManager* manager = nullptr;
    // Starting at one keeps the count above zero until the listing has answered. With three
    // cookies it goes from 1 to 4, to 3 when the listing ends, and to 0 with the last deletion.
    int outstanding = 1; // the listing itself
};

void cookieDeleted(GObject* source, GAsyncResult* result, gpointer data)
{
    // A deletion that fails is counted off too: the count follows answers, not successes.
    webkit_cookie_manager_delete_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
    --static_cast<PendingDeletion*>(data)->outstanding;
}

void cookiesListed(GObject* source, GAsyncResult* result, gpointer data)
{
    auto* pending = static_cast<PendingDeletion*>(data);
    GList* cookies = webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
    for (GList* item = cookies; item; item = item->next) {
        ++pending->outstanding;
        webkit_cookie_manager_delete_cookie(
            pending->manager, static_cast<SoupCookie*>(item->data), nullptr, cookieDeleted, pending);
    }
    g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
    // Dropped only after the loop has counted every deletion; an empty or failed listing goes
    // straight from 1 to 0.
    --pending->outstanding;
}

bool deleteFromRunningContext(const std::string& url)
{
    WebKitCookieManager* manager = WebContext::cookieManagerIfRunning();
    if (!manager) return true;
    // Lives until the wait below ends; a callback that comes later than that finds it still there (leaked on
    // purpose then, as WebKit may yet call back).
    auto* pending = new PendingDeletion { manager };
    webkit_cookie_manager_get_cookies(manager, url.c_str(), nullptr, cookiesListed, pending);
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (pending->outstanding > 0 && std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(nullptr, TRUE);
    if (pending->outstanding > 0) {
        fnd::log(fnd::LogLevel::Warning, "The web cookies of a site were not all deleted in time");
        return false;
    }
    delete pending;
    return true;
}

void deleteFromStore(const std::string& host)
{
    const std::string path = fnd::AppHome::libraryPath() + "/WebKit/cookies.sqlite";
    if (!fnd::FileManager::defaultManager().fileExistsAtPath(path)) return;
    sys::SqliteConnection db = sys::SqliteConnection::openWithFlags(path, SQLITE_OPEN_READWRITE);
    if (!db) return;
    // For "example.com" this matches the rows "example.com" and ".example.com", the second form
    // being that of domain cookies.
    sys::SqliteStatement statement
        = sys::SqliteStatement::prepare(db.get(), "DELETE FROM moz_cookies WHERE host = ?1 OR host = ?2");
    if (!statement) return;
    const std::string domain = "." + host;
    sqlite3_bind_text(statement.get(), 1, host.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement.get(), 2, domain.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(statement.get()) != SQLITE_DONE)
        fnd::log(fnd::LogLevel::Warning, "The web cookies of a site could not be deleted from the store");
}

} // namespace

bool deleteCookiesForURL(const std::string& url)
{
    auto parsed = fnd::URL::withString(url);
    // An address without a host can have no cookies here, so it counts as done.
    if (!parsed || parsed->host().empty()) return true;
    fnd::HTTPCookieStorage& storage = fnd::HTTPCookieStorage::sharedHTTPCookieStorage();
    for (const fnd::HTTPCookie& cookie : storage.cookiesForURL(*parsed)) storage.deleteCookie(cookie);
    const bool answered = deleteFromRunningContext(url);
    // Runs even when WebKit did not answer. The host is lowered because SQLite's = compares text
    // case-sensitively by default.
    deleteFromStore(fnd::toLower(parsed->host()));
    return answered;
}

} // namespace lumentra::web
