/*
 * Fetches a word's dictionary entries over HTTP and turns them into pages. initWithString()
 * prepares the word and starts the transfer at once; the connection then calls back with a
 * response, pieces of the body, which gather in m_data, and an end or an error. Whichever way it
 * ends, the delegate is swapped for null as it is told, so it hears at most once, and not at all
 * after cancel().
 */
#include "reader/dictionary/epubWiktionaryRequest.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "foundation/Text.h"
#include "foundation/net/URLRequest.h"
#include "reader/dictionary/epubWiktionaryPage.h"
#include "util/json/yajl/YAJLDocument.h"

namespace lumentra {

namespace {

// Main thread only, as every request is made there.
int nextRequestId = 0;

// Lower case only, so localeForWord() lowers the word before it searches.
constexpr std::u16string_view kRussianLetters = u"абвгдеёжзийклмнопрстуфхцчшщъыьэюя";

bool isPunctuation(UChar32 c)
{
    return u_ispunct(c);
}

// `s` without the characters that `drop` picks at either end (whole code points).
template <typename Predicate> std::u16string_view trimmed(std::u16string_view s, Predicate drop)
{
    // Each step moves over a whole code point, one or two units long. The backward pass stops at
    // `start`, so text that is dropped entirely ends as an empty view.
    size_t start = 0;
    while (start < s.size()) {
        size_t next = start;
        UChar32 c;
        U16_NEXT(s.data(), next, s.size(), c);
        if (!drop(c)) break;
        start = next;
    }
    size_t end = s.size();
    while (end > start) {
        size_t previous = end;
        UChar32 c;
        U16_PREV(s.data(), start, previous, c);
        if (!drop(c)) break;
        end = previous;
    }
    return s.substr(start, end - start);
}

// Code 1 goes with a refused HTTP status, 2 with a reply that cannot be parsed, and kNotConfigured
// with a missing address.
fnd::Error wikiError(long code, std::string description)
{
    return fnd::Error(epubWiktionaryRequest::kErrorDomain, code,
        fnd::Value::dictionary({ { fnd::NSLocalizedDescriptionKey, fnd::Value(description) } }));
}

} // namespace

std::shared_ptr<epubWiktionaryRequest> epubWiktionaryRequest::initWithString(
    std::u16string_view text, epubWitionaryRequestDelegate* delegate)
{
    // Started here and not in the constructor: getWikiPage() calls shared_from_this(), which needs
    // the shared owner to exist.
    auto request = std::make_shared<epubWiktionaryRequest>(Passkey {}, preparedWord(text), delegate);
    request->getWikiPage();
    return request;
}

// m_locale is worked out from m_word, so the class has to declare m_word first; members are
// initialised in the order of declaration.
epubWiktionaryRequest::epubWiktionaryRequest(Passkey, std::u16string word, epubWitionaryRequestDelegate* delegate)
    : m_word(std::move(word))
    , m_locale(localeForWord(m_word))
    , m_requestId(nextRequestId++)
    , m_delegate(delegate)
{
}

epubWiktionaryRequest::~epubWiktionaryRequest() = default;

// Outer blanks go first, since a blank at the end would stop the punctuation trim: " «Hello
// world!» " becomes «Hello world!», then Hello world, then hello_world.
std::u16string epubWiktionaryRequest::preparedWord(std::u16string_view text)
{
    // The range test has to come before the cast: U+10020 cut to 16 bits would be U+0020, a space.
    std::u16string_view word
        = trimmed(text, [](UChar32 c) { return c < 0x10000 && fnd::isWhitespaceOrNewline(char16_t(c)); });
    word = trimmed(word, isPunctuation);
    return fnd::toLower(fnd::replaceAll(word, u" ", u"_"));
}

// One Russian letter is enough: "abcж" gives "ru". An empty word gives "en".
std::string epubWiktionaryRequest::localeForWord(std::u16string_view word)
{
    const std::u16string lower = fnd::toLower(word);
    for (char16_t c : lower)
        if (kRussianLetters.find(c) != std::u16string_view::npos) return "ru";
    return "en";
}

std::string epubWiktionaryRequest::requestURL(std::u16string_view word, const std::string& locale, int requestId)
{
    const std::string address = fnd::Bundle::main().configurationString(kAddressKey, kAddressEnvironment);
    if (address.empty()) return {};
    return address + "/dictionary/?requestid=" + std::to_string(requestId) + "&keyword="
        + fnd::percentEncode(fnd::toUtf8(word)) + "&lang=" + fnd::percentEncode(locale) + "&source=wiktionary";
}

void epubWiktionaryRequest::getWikiPage()
{
    const std::string url = requestURL(m_word, m_locale, m_requestId);
    if (url.empty()) {
        fail(wikiError(kNotConfigured, "no dictionary address is configured"));
        return;
    }
    fnd::URLRequest request(url);
    request.setTransferDeadline(kTransferDeadline);
    request.setMaximumBodyLength(kMaximumReplyLength);
    // The connection holds the request (its delegate) until its last callback or until it is cancelled.
    m_connection = fnd::URLConnection::connectionWithRequest(request, shared_from_this());
}

void epubWiktionaryRequest::cancel()
{
    // Cleared before the connection is touched, so a callback made during its cancel() tells
    // nobody.
    m_delegate = nullptr;
    if (auto connection = std::move(m_connection)) connection->cancel();
}

// The state is final before the delegate hears, and nothing is touched afterwards, as the delegate
// may drop its reference. Callers must see that the request is held meanwhile.
void epubWiktionaryRequest::fail(fnd::Error error)
{
    fnd::logf(fnd::LogLevel::Warning, "dictionary lookup %d failed: %s", m_requestId, error.description().c_str());
    m_error = std::move(error);
    if (auto connection = std::move(m_connection)) connection->cancel();
    m_data.reset();
    m_requestComplete = true;
    if (epubWitionaryRequestDelegate* delegate = std::exchange(m_delegate, nullptr))
        delegate->requestFailed(*this, *m_error);
}

void epubWiktionaryRequest::didReceiveResponse(fnd::URLConnection&, const fnd::HTTPURLResponse& response)
{
    if (response.statusCode() > 400) {
        // Kept alive through the failure: cancelling lets the connection's hold go.
        std::shared_ptr<epubWiktionaryRequest> keep = shared_from_this();
        fail(wikiError(1, fnd::HTTPURLResponse::localizedStringForStatusCode(response.statusCode())));
        return;
    }
    m_data.emplace();
}

void epubWiktionaryRequest::didReceiveData(fnd::URLConnection&, const fnd::Data& data)
{
    // No buffer means no accepted response, or a failure since; the bytes are dropped.
    if (m_data) m_data->insert(m_data->end(), data.begin(), data.end());
}

void epubWiktionaryRequest::didFailWithError(fnd::URLConnection&, const fnd::Error& error)
{
    std::shared_ptr<epubWiktionaryRequest> keep = shared_from_this();
    fail(error);
}

void epubWiktionaryRequest::didFinishLoading(fnd::URLConnection&)
{
    // Resetting m_connection and calling the delegate may each let go of a reference to this
    // request.
    std::shared_ptr<epubWiktionaryRequest> keep = shared_from_this();
    const fnd::Data data = m_data ? std::move(*m_data) : fnd::Data();
    m_data.reset();
    std::optional<fnd::Error> parseError;
    YAJLDocument document(data, YAJLParserOptionsNone, &parseError);
    if (parseError) {
        fail(wikiError(2, parseError->localizedDescription()));
        return;
    }
    // A reply cut short parses without an error but never completes.
    if (document.parserStatus() != ParserStatusOK) {
        fail(wikiError(2, data.empty() ? "the reply is empty" : "the reply ends before its JSON text does"));
        return;
    }
    // Other JSON, such as an object at the top, leaves no pages and still counts as completed,
    // which the controller shows as no results.
    if (document.root().isArray())
        for (const fnd::Value& entry : document.root().asArray())
            if (entry.isDictionary()) m_pages.push_back(std::make_shared<epubWiktionaryPage>(entry));
    m_connection.reset();
    m_requestComplete = true;
    if (epubWitionaryRequestDelegate* delegate = std::exchange(m_delegate, nullptr)) delegate->requestCompleted(*this);
}

} // namespace lumentra
