#pragma once
// The cookies web pages keep (in WebKit's store under the home) forgotten for one site, so that a logout also
// ends the site's own session: its next page shows the login form again.
#include <string>

namespace lumentra::web {

// Deletes every cookie stored for the host of `url`, whether or not pages run in this process: from the running
// WebKit context when there is one (waiting for it, at most a few seconds), and from the store on the disk. Main
// thread.
void deleteCookiesForURL(const std::string& url);

} // namespace lumentra::web
