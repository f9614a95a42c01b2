#pragma once
// Numbers in CSS values as the cascade reads them: a decimal number at the start of the text (after white space),
// with an optional sign, fraction and exponent. Never "inf", "nan" or hexadecimal, and never a number too large
// to be finite: those read as no number.
#include <optional>
#include <string_view>

namespace lumentra {

// The number at the start of `text` and nothing else; nullopt when none can be read.
std::optional<double> scanCSSNumber(std::string_view text);

} // namespace lumentra
