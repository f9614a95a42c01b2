#pragma once
// The colours that CSS values name: the platform's twelve named colours, and every "#rrggbb" value read so far,
// under its text. One table serves every chapter styled at once, so it is guarded, and it stops growing at a
// bound: a value it no longer takes in is read again each time.
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "graphics/Color.h"

namespace lumentra {

class CSSColorTable {
public:
    static constexpr size_t kDefaultHexCapacity = 1024;

    // The process's table; never destroyed. Thread-safe.
    static CSSColorTable& shared();
    explicit CSSColorTable(size_t hexCapacity = kDefaultHexCapacity);

    // A name of the table (exactly, case included), or "#" and six hexadecimal digits (then kept while there is
    // room). Anything else, a "#" value with a character that is not a hexadecimal digit included, is no colour.
    std::optional<gfx::Color> colorWithString(std::string_view value);

    // What the table holds now.
    std::map<std::string, gfx::Color> colors() const;
    size_t hexCapacity() const { return m_hexCapacity; }

private:
    const size_t m_hexCapacity;
    mutable std::mutex m_lock;
    std::unordered_map<std::string, gfx::Color> m_colors;
    size_t m_hexCount = 0;
};

} // namespace lumentra
