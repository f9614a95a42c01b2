#pragma once
// The cookies web pages keep (in WebKit's store under the home) forgotten for one site, so that a logout also
// ends the site's own session: its next page shows the login form again.
#include <string>

namespace lumentra::web {

// Deletes every cookie kept for `url`, whether or not pages run in this process: the URL loading's
// (fnd::HTTPCookieStorage), the running WebKit context's when there is one (waiting for it, at most a few seconds)
// and those of the store on the disk. False when the running context did not answer in time. Main thread.
bool deleteCookiesForURL(const std::string& url);

} // namespace lumentra::web
