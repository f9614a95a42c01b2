#pragma once
// The exceptions and errors of the layer: reasons prefixed with who asked, user info in the layer's keys.
#include <optional>
#include <string>

#include <unicode/parseerr.h>
#include <unicode/utypes.h>

#include "engine/regex/RegexOp.h"
#include "foundation/Value.h"

namespace lumentra {

// What is known about the failing operation; absent parts are left out of the user info.
struct RXLFailureContext {
    RXLStringArg regex;
    RXLRegexOptions options = RXLNoOptions;
    UErrorCode status = U_ZERO_ERROR;
    const UParseError* parseError = nullptr;
    const std::u16string* subject = nullptr;
    std::optional<fnd::Range> range;
    RXLStringArg replacement;
    std::optional<std::u16string> replaced;
    std::optional<long> replacedCount;
    std::optional<RXLRegexEnumerationOptions> enumerationOptions;
};

// "*** -[NSString selector]: message".
std::string rxl_reason(const RXLCaller& caller, const std::string& message);
fnd::Value rxl_userInfo(const RXLFailureContext& context, const fnd::Dictionary& extra = {});
// The error a form with an error out-parameter receives; without a description of its own it gets ICU's.
fnd::Error rxl_error(const RXLFailureContext& context, const std::optional<std::string>& description);
// "ICU regular expression error #%d, %s.".
std::string rxl_icuErrorDescription(UErrorCode status);

// A failure found while the lock is held, raised once it is released.
struct RXLPendingFailure {
    enum class Kind : uint8_t { None, Exception, Assertion };
    Kind kind = Kind::None;
    std::string name;
    std::string message;
    std::string function;
    std::string file;
    long line = 0;

    bool isPending() const { return kind != Kind::None; }
    void exception(const char* exceptionName, std::string text);
    void assertion(const char* functionName, const char* sourceFile, long sourceLine, std::string text);
    // Raises what is pending: an exception under its name with the caller's prefix, an assertion through
    // the assertion handler.
    void raise(const RXLCaller& caller, const RXLFailureContext& context) const;
};

} // namespace lumentra
