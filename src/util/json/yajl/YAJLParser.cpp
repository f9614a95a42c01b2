/*
 * Drives the yajl C parser and turns its callbacks into delegate events. parse feeds one chunk;
 * the library calls the static functions of Callbacks, which find the parser through the context
 * pointer and run a member function inside guarded. Those members check and convert the token,
 * track depth and completeness, and tell the delegate. A false from them cancels the library's run
 * and leaves either a stored error or a pending exception, which parse turns into a status or a
 * rethrow.
 */
#include "util/json/yajl/YAJLParser.h"

#include <yajl/yajl_parse.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "foundation/Text.h"
#include "util/json/JSONText.h"

namespace lumentra {

namespace {

yajl_handle handleOf(void* handle)
{
    return static_cast<yajl_handle>(handle);
}

} // namespace

void YAJLParser::HandleDeleter::operator()(void* handle) const
{
    yajl_free(static_cast<yajl_handle>(handle));
}

// The library's callbacks. Each answers 1 to go on and 0 to stop; none lets an exception through.
struct YAJLParser::Callbacks {
    static YAJLParser& self(void* ctx) { return *static_cast<YAJLParser*>(ctx); }
    static int onNull(void* ctx)
    {
        return self(ctx).guarded([&] { return self(ctx).add(fnd::Value::null()); });
    }
    static int onBoolean(void* ctx, int value)
    {
        return self(ctx).guarded([&] { return self(ctx).add(fnd::Value::boolean(value != 0)); });
    }
    static int onNumber(void* ctx, const char* text, size_t length)
    {
        return self(ctx).guarded([&] { return self(ctx).addNumber(text, length); });
    }
    static int onString(void* ctx, const unsigned char* bytes, size_t length)
    {
        return self(ctx).guarded([&] { return self(ctx).addString(bytes, length, false); });
    }
    static int onMapKey(void* ctx, const unsigned char* bytes, size_t length)
    {
        return self(ctx).guarded([&] { return self(ctx).addString(bytes, length, true); });
    }
    static int onStartMap(void* ctx)
    {
        return self(ctx).guarded([&] { return self(ctx).startContainer(true); });
    }
    static int onEndMap(void* ctx)
    {
        return self(ctx).guarded([&] { return self(ctx).endContainer(true); });
    }
    static int onStartArray(void* ctx)
    {
        return self(ctx).guarded([&] { return self(ctx).startContainer(false); });
    }
    static int onEndArray(void* ctx)
    {
        return self(ctx).guarded([&] { return self(ctx).endContainer(false); });
    }

    // Numbers come as raw text only: the library's integer and real callbacks stay unset.
    static const yajl_callbacks* table()
    {
        static const yajl_callbacks callbacks = {
            onNull,
            onBoolean,
            nullptr,
            nullptr,
            onNumber,
            onString,
            onStartMap,
            onMapKey,
            onEndMap,
            onStartArray,
            onEndArray,
        };
        return &callbacks;
    }
};

YAJLParser::YAJLParser(unsigned parserOptions)
    : m_parserOptions(parserOptions)
{
}

YAJLParser::~YAJLParser() = default;

// The library is C code, which an exception must not unwind through. It is parked here and the
// false cancels the run, so that parse can rethrow it once the library has returned.
template <typename F> bool YAJLParser::guarded(F&& body)
{
    try {
        return body();
    } catch (...) {
        m_pendingException = std::current_exception();
        return false;
    }
}

// The constant false lets a helper store the error and cancel the run in one return statement; a
// newer error replaces an older one.
bool YAJLParser::fail(long code, std::string description, const std::string* valueText)
{
    fnd::Value info = fnd::Value::dictionary();
    info.set(fnd::NSLocalizedDescriptionKey, std::move(description));
    if (valueText) info.set(YAJLParserValueKey, *valueText);
    m_parserError = fnd::Error(YAJLErrorDomain, code, std::move(info));
    return false;
}

bool YAJLParser::add(fnd::Value value)
{
    if (m_depth == 0) m_complete = true;
    if (m_delegate) m_delegate->parserDidAdd(*this, std::move(value));
    return true;
}

bool YAJLParser::addNumber(const char* raw, size_t length)
{
    const char* end = raw + length;
    // Text without a point or exponent is tried as a 64-bit integer first. 9223372036854775808 is
    // one past the largest, so from_chars reports it out of range: with ParseStrictIntegers the
    // parse fails, otherwise it falls through and is read as a real.
    if (std::find_if(raw, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; }) == end) {
        long long integer = 0;
        auto [stop, ec] = std::from_chars(raw, end, integer);
        if (ec == std::errc() && stop == end) return add(fnd::Value::integer(integer));
        if (m_parserOptions & ParseStrictIntegers) {
            std::string text(raw, length);
            return fail(YAJLErrorCodeIntegerOverflow, fnd::format("integer overflow on '%s'", text.c_str()), &text);
        }
    }
    double real = 0;
    auto [stop, ec] = std::from_chars(raw, end, real);
    if (ec != std::errc() || stop != end) {
        // Out of range either way: strtod tells an overflow (infinite) from an underflow (kept as it comes).
        real = std::strtod(std::string(raw, length).c_str(), nullptr);
    }
    // 1e400 comes back infinite from strtod and fails the parse, while 1e-400 comes back as zero
    // or a tiny value and is kept.
    if (std::isinf(real)) {
        std::string text(raw, length);
        return fail(YAJLErrorCodeDoubleOverflow, fnd::format("double overflow on '%s'", text.c_str()), &text);
    }
    return add(fnd::Value::real(real));
}

bool YAJLParser::addString(const unsigned char* bytes, size_t length, bool isKey)
{
    std::string_view view(reinterpret_cast<const char*>(bytes), length);
    // Whatever the library let through (it checks only the shape of sequences, or nothing when UTF-8 checking is
    // off) must still be a text: bytes that are not UTF-8 fail the parse as invalid JSON.
    if (!json::isValidUtf8(view))
        return fail(YAJLErrorCodeInvalidJSON, "lexical error: invalid bytes in UTF8 string.\n");
    std::string text(view);
    // A key is not a value of its own, so it skips add and leaves m_complete alone.
    if (isKey) {
        if (m_delegate) m_delegate->parserDidMapKey(*this, std::move(text));
        return true;
    }
    return add(fnd::Value(std::move(text)));
}

bool YAJLParser::startContainer(bool dictionary)
{
    // Tested before the count goes up, so 512 open containers are accepted and the 513th fails.
    if (m_depth >= YAJLMaxParseDepth)
        return fail(
            YAJLErrorCodeInvalidJSON, fnd::format("parse error: nesting deeper than %u levels\n", YAJLMaxParseDepth));
    ++m_depth;
    if (m_delegate) {
        if (dictionary)
            m_delegate->parserDidStartDictionary(*this);
        else
            m_delegate->parserDidStartArray(*this);
    }
    return true;
}

bool YAJLParser::endContainer(bool dictionary)
{
    // For [[]] the inner end takes the depth from 2 to 1 and the outer one from 1 to 0, which
    // completes the text.
    if (m_depth > 0 && --m_depth == 0) m_complete = true;
    if (m_delegate) {
        if (dictionary)
            m_delegate->parserDidEndDictionary(*this);
        else
            m_delegate->parserDidEndArray(*this);
    }
    return true;
}

YAJLParserStatus YAJLParser::parse(const void* bytes, size_t length)
{
    if (!m_handle) {
        // The library keeps this pointer as its callback context, so the parser has to stay at one
        // address while the handle lives.
        m_handle.reset(yajl_alloc(Callbacks::table(), nullptr, this));
        if (!m_handle) {
            fail(YAJLErrorCodeAllocError, "Unable to allocate YAJL handle");
            return ParserStatusError;
        }
        yajl_config(handleOf(m_handle.get()), yajl_allow_comments, (m_parserOptions & ParseAllowComments) ? 1 : 0);
        yajl_config(handleOf(m_handle.get()), yajl_dont_validate_strings, (m_parserOptions & ParseCheckUTF8) ? 0 : 1);
    }

    // An empty chunk may come with a null pointer; the library then gets the address of a real
    // byte, with length 0.
    static const unsigned char kNothing = 0;
    const auto* text = length ? static_cast<const unsigned char*>(bytes) : &kNothing;
    yajl_status status = yajl_parse(handleOf(m_handle.get()), text, length);
    // Comes before the switch because a caught exception shows up there as a cancelled run with no
    // error of its own. The exchange clears the member, so a later call does not throw it again.
    if (m_pendingException) {
        std::exception_ptr pending = std::exchange(m_pendingException, nullptr);
        std::rethrow_exception(pending);
    }

    switch (status) {
    case yajl_status_ok:
        // The library's ok says just that the chunk held no error. After the chunk [1, the answer
        // is InsufficientData, and a following 2] makes it OK.
        return m_complete ? ParserStatusOK : ParserStatusInsufficientData;
    // The helper that returned false has already stored its error through fail.
    case yajl_status_client_canceled:
        return ParserStatusError;
    case yajl_status_error: {
        // The library builds the message from the same chunk and allocates it; fail copies it into
        // a string before it is freed.
        unsigned char* message = yajl_get_error(handleOf(m_handle.get()), 1, text, length);
        fail(YAJLErrorCodeInvalidJSON, message ? reinterpret_cast<const char*>(message) : "");
        if (message) yajl_free_error(handleOf(m_handle.get()), message);
        return ParserStatusError;
    }
    default:
        fail(status, fnd::format("Unexpected status %d", static_cast<int>(status)));
        return ParserStatusError;
    }
}

} // namespace lumentra
