#pragma once
// What a web view asks of, and tells, its delegate. Every call has a default: every load allowed, nothing done.
#include <cstdint>

#include "foundation/Error.h"
#include "foundation/net/URLRequest.h"

namespace lumentra::web {

class WebView;

// Why a navigation starts, with the platform's values.
enum class NavigationType : uint8_t {
    LinkClicked = 0,
    FormSubmitted = 1,
    BackForward = 2,
    Reload = 3,
    FormResubmitted = 4,
    Other = 5,
};

// The error domain of loads that WebKit itself stops, and its code for a load that a refused navigation ended.
// Failed transfers and missing files come in fnd::NSURLErrorDomain (fnd/net/URLError.h): NSURLErrorCancelled
// (-999) for a load that stopLoading or a newer load cut short, NSURLErrorFileDoesNotExist (-1100), …
inline constexpr const char* WebKitErrorDomain = "WebKitErrorDomain";
enum WebKitErrorCode : long {
    WebKitErrorCannotShowURL = 101,
    WebKitErrorFrameLoadInterruptedByPolicyChange = 102,
};

class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    // Before every navigation of the page, each redirect of it included: the whole address (its fragment kept)
    // and why it starts. False stops it. An address of a scheme the view does not load (anything but http,
    // https, file, about and data, such as "fbconnect://success") is asked about too, and then never loaded,
    // whatever the answer.
    virtual bool webViewShouldStartLoadWithRequest(WebView&, const fnd::URLRequest&, NavigationType) { return true; }
    // A page started loading, after its navigation was allowed.
    virtual void webViewDidStartLoad(WebView&) { }
    // The page and what it needs have loaded.
    virtual void webViewDidFinishLoad(WebView&) { }
    // The load failed or was cut short (see the codes above); no finish follows.
    virtual void webViewDidFailLoadWithError(WebView&, const fnd::Error&) { }
};

} // namespace lumentra::web
