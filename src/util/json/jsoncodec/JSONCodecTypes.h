#pragma once
// Options and names shared by the strict JSON decoder and its serializer.

namespace lumentra {

// Parse options (a bit mask; 0 is strict). Masks above 15 are refused.
enum JCParseOptionFlags : unsigned {
    JCParseFlagComments = 1u << 0, // /* */ and // comments wherever white space may be
    JCParseFlagExtraNewlines = 1u << 1, // U+2028, U+2029 and U+0085 are white space and line ends
    JCParseFlagReplaceBadUnicode = 1u << 2, // ill-formed UTF-8 and illegal code points in strings become U+FFFD
    JCParseFlagAllowTrailingText = 1u << 3, // anything after the top-level value is ignored
};
inline constexpr unsigned JCParseFlagValidFlags = 15;

// Serialize options (a bit mask; 0 is compact).
enum JCSerializeOptionFlags : unsigned {
    JCWriteFlagIndent = 1u << 0, // indented output with sorted keys and ": "
    JCWriteFlagAsciiOnly = 1u << 1, // every character above U+007F as a \u escape
    JCWriteFlagEscapeSlash = 1u << 4, // "/" as \/
};

// Encode option: the low three bits say what is returned, the higher bits restrict the top-level value.
enum JCEncodeOption : unsigned {
    JCOutputAsData = 1,
    JCOutputAsString = 2,
    JCOutputRequireCollection = 8,
    JCOutputRequireString = 16,
    JCOutputOmitQuotes = 32,
};
inline constexpr unsigned JCOutputAsMask = 7;

inline constexpr const char* JCErrorDomain = "JCErrorDomain";
inline constexpr const char* JCAtIndexKey = "JCAtIndexKey";
inline constexpr const char* JCLineNumberKey = "JCLineNumberKey";

// Nesting deeper than this fails, so that neither reading nor writing can run out of stack.
inline constexpr unsigned JCMaxDepth = 512;

} // namespace lumentra
