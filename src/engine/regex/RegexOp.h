#pragma once
// The one routine under every non-block operation of the layer, with its operation codes, and the names
// that its failures carry.
#include <cstdint>
#include <string>
#include <variant>

#include "engine/regex/RegexLayer.h"

namespace lumentra {

// The low four bits select the operation; RXLReplaceMutable writes into the mutable receiver and
// RXLSubcapturesArray groups the captures of each match into an array.
enum RXLRegexOp : uint32_t {
    RXLSplitOp = 1,
    RXLReplaceOp = 2,
    RXLRangeOp = 3,
    RXLArrayOfStringsOp = 4,
    RXLArrayOfCapturesOp = 5,
    RXLCapturesArrayOp = 6,
    RXLDictionaryOfCapturesOp = 7,
    RXLArrayOfDictionariesOfCapturesOp = 8,
    RXLMaskOp = 0xf,
    RXLReplaceMutable = 16,
    RXLSubcapturesArray = 32,
};

inline constexpr const char* RXLICURegexException = "RXLICURegexException";
inline constexpr const char* RXLICURegexErrorDomain = "RXLICURegexErrorDomain";

// Who asked, for the "*** -[Class selector]: message" prefix of exception reasons.
struct RXLCaller {
    enum class Kind : uint8_t { Instance, Class };
    Kind kind = Kind::Instance;
    const char* className = nullptr; // "<NULL>" when null
    const char* selector = nullptr; // ":NULL:" when null
};

struct RXLOp {
    RXLCaller caller;
    uint32_t code = 0;
    RXLStringArg regex;
    RXLRegexOptions options = RXLNoOptions;
    long capture = 0;
    // Null pointers are misuse and raise.
    const std::u16string* matchString = nullptr;
    const fnd::Range* matchRange = nullptr;
    RXLStringArg replacement;
    fnd::Error* error = nullptr;
    // Dictionary operations: `captureKeysCount` keys, each with the capture number at the same index.
    const RXLStringArg* captureKeys = nullptr;
    const int* captures = nullptr;
    size_t captureKeysCount = 0;
    // RXLReplaceMutable: the receiver (the same string as matchString), written after the lock is released.
    std::u16string* mutableReceiver = nullptr;
};

// What an operation answers; the alternative follows the code (nil is std::monostate).
using RXLObject = std::variant<std::monostate, std::u16string, RXLStringArray, RXLCaptureComponents, RXLDictionary,
    RXLDictionaryArray>;

struct RXLOpResult {
    RXLObject object;
    // RXLRangeOp: the range found.
    fnd::Range range = fnd::Range::notFound();
    // RXLReplaceOp: replacements made, -1 after an error.
    long count = 0;
};

RXLOpResult rxl_performRegexOp(const RXLOp& op);

} // namespace lumentra
