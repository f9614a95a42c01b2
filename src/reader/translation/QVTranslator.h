#pragma once
// The translation service client: one passage, one synchronous GET to the translation service, the answer
// as plain text. The service's host ("host" or "host:port") is the Info.plist's "LumentraTranslatorHost",
// overridden by the environment variable LUMENTRA_TRANSLATOR_HOST.
//
// The request is http://HOST/v2/Http.svc/Translate with the query keys "appId", "text", "from" and "to" in
// that order, each value percent-encoded as a query component (only the unreserved characters of RFC 3986
// stay as they are), so that "&", "#", "+" or "=" in a passage travel as text. A passage that holds percent
// escapes is decoded first, so that it is not escaped twice; one whose escapes do not decode to UTF-8 text
// ("100% sure") goes as it is.
//
// A process-wide object without state of its own; translateString blocks the calling thread (the reading screen's
// main thread) for at most the time-out, 5 seconds unless set: the whole transfer gets that long, so that a service
// that answers a byte at a time cannot hold the screen, and a reply past kMaximumReplyLength fails rather than
// fill memory. The time-out may be set from the main thread only.
#include <cstdint>
#include <string>
#include <string_view>

namespace lumentra {

class QVTranslator {
public:
    static constexpr const char* kHostKey = "LumentraTranslatorHost";
    static constexpr const char* kHostEnvironment = "LUMENTRA_TRANSLATOR_HOST";
    static constexpr const char* kAppId = "5E0B7A19C4D2F3368A9E1B07D5C4F2A8E6139B70";
    static constexpr const char* kPath = "/v2/Http.svc/Translate";
    static constexpr double kDefaultTimeout = 5;
    // Far above any passage's translation.
    static constexpr uint64_t kMaximumReplyLength = 1024 * 1024;

    // Created on first use; never destroyed.
    static QVTranslator& translator();

    // The translation of `text` (UTF-8) from language `fromLang` into `toLang` ("ru", "en"): the reply's text
    // (whatever its HTTP status) with every "/n" made a blank and its markup tags removed; the localized
    // "TRANSLATE_ERROR" text when no whole reply came (no connection, the time-out, a reply too large) or it is not
    // UTF-8; the localized "TRANSLATE_NOT_SET_UP" text, and nothing sent, when no host is configured.
    std::string translateString(std::string_view text, std::string_view fromLang, std::string_view toLang) const;

    // Whether a service host is configured; without one nothing is ever sent.
    static bool isConfigured();

    // The request URL for that passage (what translateString asks for); "" when no host is configured.
    static std::string requestURL(std::string_view text, std::string_view fromLang, std::string_view toLang);

    // `string` with every markup tag (a "<", at least one character other than ">", then ">") removed, as
    // often as removing one leaves another; character entities stay as they are.
    static std::string stringByStrippingHTML(std::string_view string);

    double timeoutInterval() const { return m_timeoutInterval; }
    void setTimeoutInterval(double seconds) { m_timeoutInterval = seconds; }

    QVTranslator(const QVTranslator&) = delete;
    QVTranslator& operator=(const QVTranslator&) = delete;

private:
    QVTranslator() = default;
    double m_timeoutInterval = kDefaultTimeout;
};

} // namespace lumentra
