#pragma once
// Text helpers shared by the JSON facilities: strict UTF-8 checks and the text of numbers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/Value.h"

namespace lumentra::json {

// Well-formed UTF-8 in shortest form, without surrogates and not above U+10FFFF (noncharacters allowed).
bool isValidUtf8(std::string_view bytes);
// The length of the longest valid prefix (== bytes.size() when all of it is valid).
size_t validUtf8Prefix(std::string_view bytes);

void appendUtf8(std::string& out, uint32_t codePoint);

// The character that a one-letter escape (\n, \", \/, …) stands for; 0 for "u" and for any letter that starts no
// escape.
char simpleEscape(uint8_t letter);

// Invalid sequences replaced by `replacement`, one per maximal ill-formed part.
std::string toValidUtf8(std::string_view bytes, std::string_view replacement);

// The shortest text that reads back as the same double; a whole number keeps ".0" so that it reads back as a real.
// Not for NaN or infinities.
void appendShortestDouble(std::string& out, double value);

// A number's own decimal text, as the yajl and trace writers write it: integers in decimal, reals in shortest
// form, decimal numbers as their digits. `Char` numbers too are written as digits here.
std::string numberText(const fnd::Value& number);

// True for a real number that is NaN or infinite, which JSON cannot write.
bool isNonFiniteNumber(const fnd::Value& number);

// `text` as a JSON string literal: quotes, backslashes and control characters escaped, everything else as it
// stands (the caller makes sure it is UTF-8).
void appendQuoted(std::string& out, std::string_view text);

} // namespace lumentra::json
