#pragma once
// One dictionary lookup over HTTP. The word is the selection trimmed of white space and line ends, then of
// punctuation, at both ends, with blanks made "_" and letters made lower case; its language is "ru" when it holds
// a Russian letter, else "en". The request is
//
//   ADDRESS/dictionary/?requestid=N&keyword=WORD&lang=LANG&source=wiktionary
//
// with ADDRESS ("http://host[:port]") from the Info.plist's "LumentraDictionaryAddress", overridden by the
// environment variable LUMENTRA_DICTIONARY_ADDRESS, N from a process-wide counter from 0, and the word
// percent-encoded as a query component, so that "&", "#", "+" and "=" in it stay part of the word.
//
// The transfer runs on the main run loop, for at most kTransferDeadline seconds in all; a reply past
// kMaximumReplyLength bytes fails rather than fill memory. An HTTP status above 400 fails with "WikiRequest"
// code 1 (the status's text as description); a reply that is not complete JSON text (not JSON, cut short, or
// empty) with code 2; a connection failure (the deadline and the cap included) with the connection's own error.
// With no dictionary address configured nothing is sent: the lookup fails at once with code kNotConfigured.
// A reply that is not an array gives no pages; elements that are not objects are skipped. The request keeps itself
// alive from its start until it reports or is cancelled; after cancel() its delegate hears nothing more. Main thread
// only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Error.h"
#include "foundation/net/URLConnection.h"
#include "reader/dictionary/epubWitionaryRequestDelegate.h"

namespace lumentra {

class epubWiktionaryPage;

class epubWiktionaryRequest : public fnd::URLConnectionDelegate,
                              public std::enable_shared_from_this<epubWiktionaryRequest> {
public:
    static constexpr const char* kAddressKey = "LumentraDictionaryAddress";
    static constexpr const char* kAddressEnvironment = "LUMENTRA_DICTIONARY_ADDRESS";
    static constexpr const char* kErrorDomain = "WikiRequest";
    static constexpr long kNotConfigured = 3;
    static constexpr double kTransferDeadline = 30;
    // Far above any word's entries.
    static constexpr uint64_t kMaximumReplyLength = 4 * 1024 * 1024;

    // Prepares the word, takes the next request id and starts the lookup at once. `delegate` is not kept
    // alive: whoever goes away first cancels the request.
    static std::shared_ptr<epubWiktionaryRequest> initWithString(
        std::u16string_view text, epubWitionaryRequestDelegate* delegate);
    ~epubWiktionaryRequest() override;

    // The selection made a keyword, and its language.
    static std::u16string preparedWord(std::u16string_view text);
    static std::string localeForWord(std::u16string_view word);
    // The lookup's address for `word` (already prepared); "" when no dictionary address is configured.
    static std::string requestURL(std::u16string_view word, const std::string& locale, int requestId);

    const std::u16string& word() const { return m_word; }
    const std::string& locale() const { return m_locale; }
    int requestId() const { return m_requestId; }
    bool requestComplete() const { return m_requestComplete; }
    void setRequestComplete(bool complete) { m_requestComplete = complete; }
    const std::optional<fnd::Error>& error() const { return m_error; }
    const std::vector<std::shared_ptr<epubWiktionaryPage>>& pages() const { return m_pages; }

    // Stops the transfer; the delegate is not told.
    void cancel();

    struct Passkey { };
    epubWiktionaryRequest(Passkey, std::u16string word, epubWitionaryRequestDelegate* delegate);

private:
    void getWikiPage();
    void fail(fnd::Error error);
    void didReceiveResponse(fnd::URLConnection&, const fnd::HTTPURLResponse& response) override;
    void didReceiveData(fnd::URLConnection&, const fnd::Data& data) override;
    void didFinishLoading(fnd::URLConnection&) override;
    void didFailWithError(fnd::URLConnection&, const fnd::Error& error) override;

    std::u16string m_word;
    std::string m_locale;
    int m_requestId = 0;
    epubWitionaryRequestDelegate* m_delegate = nullptr;
    std::shared_ptr<fnd::URLConnection> m_connection;
    std::optional<fnd::Data> m_data;
    std::optional<fnd::Error> m_error;
    std::vector<std::shared_ptr<epubWiktionaryPage>> m_pages;
    bool m_requestComplete = false;
};

} // namespace lumentra
