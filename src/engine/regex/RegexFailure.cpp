/*
 * Turns what is known about a failed operation into text, user info, errors and exceptions.
 * rxl_userInfo is the common base: rxl_error wraps it in an error object, and
 * RXLPendingFailure::raise attaches it to an exception. A pending failure is recorded first and
 * raised later, so code holding the cache lock can finish and release it before anything is
 * thrown.
 */
#include "engine/regex/RegexFailure.h"

#include <unicode/utypes.h>

#include "foundation/Assert.h"
#include "foundation/Error.h"
#include "foundation/Exception.h"
#include "foundation/Text.h"

namespace lumentra {

namespace {

// Limits only what is added from `extra`; the layer's own keys come to 15 at most and are set
// without a check.
constexpr size_t kMaxUserInfoEntries = 64;

std::string toUtf8(RXLStringArg s)
{
    return fnd::toUtf8(s.view());
}

std::string rangeText(fnd::Range range)
{
    return fnd::format("{%zu, %zu}", range.location, range.length);
}

std::string contextText(const UChar* context)
{
    // ICU ends its parse contexts with a zero character, which is what gives the view its length.
    return fnd::toUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(context)));
}

} // namespace

std::string rxl_reason(const RXLCaller& caller, const std::string& message)
{
    // A class method gives, for example, "*** +[NSString captureCountForRegex:]: " followed by the
    // message; an instance method has '-' in place of '+'.
    return fnd::format("*** %c[%s %s]: %s", caller.kind == RXLCaller::Kind::Class ? '+' : '-',
        caller.className ? caller.className : "<NULL>", caller.selector ? caller.selector : ":NULL:", message.c_str());
}

std::string rxl_icuErrorDescription(UErrorCode status)
{
    return fnd::format("ICU regular expression error #%d, %s.", static_cast<int>(status), u_errorName(status));
}

fnd::Value rxl_userInfo(const RXLFailureContext& context, const fnd::Dictionary& extra)
{
    fnd::Value info = fnd::Value::dictionary();
    // The pattern is always present, with a placeholder for nil, whereas a nil replacement is left
    // out altogether.
    info.set("RXLICURegexRegex", context.regex.isNil() ? std::string("<NULL regex>") : toUtf8(context.regex));
    info.set("RXLICURegexRegexOptions", fnd::Value::unsignedInteger(context.options));
    if (context.status != U_ZERO_ERROR) {
        info.set("RXLICURegexErrorCode", fnd::Value::integer(context.status, fnd::NumberType::SInt32));
        info.set("RXLICURegexErrorName", u_errorName(context.status));
    }
    if (context.subject) info.set("RXLICURegexSubjectString", fnd::toUtf8(*context.subject));
    if (context.range) info.set("RXLICURegexSubjectRange", rangeText(*context.range));
    if (!context.replacement.isNil()) info.set("RXLICURegexReplacementString", toUtf8(context.replacement));
    if (context.replaced) info.set("RXLICURegexReplacedString", fnd::toUtf8(*context.replaced));
    if (context.replacedCount) info.set("RXLICURegexReplacedCount", fnd::Value::integer(*context.replacedCount));
    if (context.enumerationOptions)
        info.set("RXLICURegexEnumerationOptions", fnd::Value::unsignedInteger(*context.enumerationOptions));

    const UParseError* parse = context.parseError;
    // compile presets the line to -1, so a failure without a known position adds neither line nor
    // context.
    const bool hasPosition = parse && parse->line != -1;
    if (hasPosition) {
        info.set("RXLICURegexLine", fnd::Value::integer(parse->line, fnd::NumberType::SInt32));
        info.set("RXLICURegexOffset", fnd::Value::integer(parse->offset, fnd::NumberType::SInt32));
        info.set("RXLICURegexPreContext", contextText(parse->preContext));
        info.set("RXLICURegexPostContext", contextText(parse->postContext));
    }
    if (context.status != U_ZERO_ERROR) {
        const char* name = u_errorName(context.status);
        // The text around the error is joined at the <<HERE>> mark: for the contexts "a(" and "b"
        // the reason ends in "a(<<HERE>>b".
        info.set("NSLocalizedFailureReason",
            hasPosition ? fnd::format("The error %s occurred at line %d, column %d: %s<<HERE>>%s", name, parse->line,
                parse->offset, contextText(parse->preContext).c_str(), contextText(parse->postContext).c_str())
                        : fnd::format("The error %s occurred.", name));
    }
    // The extra entries come last, which is how rxl_error adds its localized description.
    for (const auto& [key, value] : extra) {
        if (info.count() >= kMaxUserInfoEntries) break;
        info.set(key, value);
    }
    return info;
}

fnd::Error rxl_error(const RXLFailureContext& context, const std::optional<std::string>& description)
{
    std::string text;
    // A given description wins, even over an ICU status; the status still reaches the user info
    // and the error's code.
    if (description)
        text = *description;
    else if (context.status == U_ZERO_ERROR)
        text = "No description of this error is available.";
    else
        text = rxl_icuErrorDescription(context.status);
    return fnd::Error(RXLICURegexErrorDomain, context.status,
        rxl_userInfo(context, { { fnd::NSLocalizedDescriptionKey, fnd::Value(text) } }));
}

void RXLPendingFailure::exception(const char* exceptionName, std::string text)
{
    // The first failure recorded wins; later ones are usually its consequences and would hide the
    // cause.
    if (isPending()) return;
    kind = Kind::Exception;
    name = exceptionName;
    message = std::move(text);
}

void RXLPendingFailure::assertion(const char* functionName, const char* sourceFile, long sourceLine, std::string text)
{
    if (isPending()) return;
    kind = Kind::Assertion;
    function = functionName;
    file = fnd::lastPathComponent(sourceFile);
    line = sourceLine;
    message = std::move(text);
}

// Must be called after the cache lock is released, because it can throw and converts whole
// strings. With nothing pending it simply returns.
void RXLPendingFailure::raise(const RXLCaller& caller, const RXLFailureContext& context) const
{
    switch (kind) {
    case Kind::None:
        return;
    case Kind::Exception:
        throw fnd::Exception(name, rxl_reason(caller, message), rxl_userInfo(context));
    case Kind::Assertion:
        // The handler receives the place and the message only; the caller prefix and the user info
        // belong to exceptions.
        fnd::handleFailureInFunction(function, file, line, message);
    }
}

} // namespace lumentra
