#pragma once
// Options, statuses and names of the yajl-based JSON facility.

namespace lumentra {

// Parser options (a bit set; 0 is the default everywhere).
enum YAJLParserOptions : unsigned {
    YAJLParserOptionsNone = 0,
    ParseAllowComments = 1u << 0, // the library accepts comments
    ParseCheckUTF8 = 1u << 1, // the library itself rejects strings that are not UTF-8
    ParseStrictIntegers = 1u << 2, // an integer outside 64 bits is an error instead of a real number
};

// Generator options (a bit set).
enum YAJLGenOptions : unsigned {
    YAJLGenOptionsNone = 0,
    GenBeautify = 1u << 0, // indented, multi-line text with the indent string
    GenUnknownAsNull = 1u << 1, // a value of an unsupported kind is written as null instead of raising
    GenExtendedTypes = 1u << 2, // dates (milliseconds since 1970), byte buffers (base64) and URLs are written
};

enum YAJLParserStatus : unsigned {
    ParserStatusNone = 0, // nothing parsed yet
    ParserStatusOK = 1, // the text so far holds a complete top-level value
    ParserStatusInsufficientData = 2, // parsed, but the text is not complete yet
    ParserStatusError = 3, // stopped with an error; the parser's error holds it
};

inline constexpr const char* YAJLErrorDomain = "YAJLErrorDomain";
inline constexpr const char* YAJLParserValueKey = "YAJLParserValueKey";

enum YAJLErrorCode : long {
    YAJLErrorCodeAllocError = -1000,
    YAJLErrorCodeDoubleOverflow = -1001,
    YAJLErrorCodeIntegerOverflow = -1002,
    YAJLErrorCodeInvalidJSON = 3,
};

inline constexpr const char* YAJLParserException = "YAJLParserException";
inline constexpr const char* YAJLParsingUnsupportedException = "YAJLParsingUnsupportedException";
inline constexpr const char* YAJLGenInvalidObjectException = "YAJLGenInvalidObjectException";

// Deeper nesting is refused when reading, so that no tree is too deep to take apart again.
inline constexpr unsigned YAJLMaxParseDepth = 512;

} // namespace lumentra
