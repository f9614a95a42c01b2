#pragma once
// The process-wide cache of compiled expressions: 13 sets of 4 ways with a least-recently-used word per
// set, the last-used entry and a 64-slot lookaside table in front of them. Everything here is touched only
// under rxl_cacheSpinLock.
#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "engine/regex/RXLCachedRegex.h"

namespace lumentra {

// Held for the whole of every operation: lookup and compilation, setting the subject, matching and
// building the results.
extern std::mutex rxl_cacheSpinLock;

class RegexCache {
public:
    static constexpr size_t kSets = 13;
    static constexpr size_t kWays = 4;
    static constexpr size_t kLookasideSlots = 64;

    // The one cache; never destroyed. The first call starts observing memory warnings.
    static RegexCache& shared();

    // The open expression for the pattern, compiled on a miss; null when it does not compile (the status
    // and parse error say why). `patternAddress` only picks a lookaside slot: a hit is always checked by
    // content.
    RXLCachedRegex* lookup(std::u16string_view pattern, RXLRegexOptions options, const void* patternAddress,
        UParseError& parseError, UErrorCode& status);
    // Drops every entry whose subject has these characters.
    void forgetSubject(const std::u16string& subject);
    // Empties everything.
    void flush();

    // The set a pattern falls into; tests replace it to crowd one set (null restores the hash's).
    using SetNumberFunction = size_t (*)(std::u16string_view pattern, size_t hash, RXLRegexOptions options);
    void setSetNumberFunction(SetNumberFunction function) { m_setNumber = function ? function : defaultSetNumber; }
    // Whether the pattern is compiled in the cache now (no lookup side effects), for tests.
    bool isCached(std::u16string_view pattern, RXLRegexOptions options) const;

    // A 4 by 4 bit matrix, one row per way: marking way k fills row k and clears column k, so the row of
    // the least recently used way is all zeros.
    struct LruWord {
        uint16_t bits = 0;
        void mark(size_t way);
        size_t victim() const;
    };

private:
    RegexCache() = default;
    void markUsed(size_t index, size_t slot);
    static size_t defaultSetNumber(std::u16string_view pattern, size_t hash, RXLRegexOptions options);

    std::array<RXLCachedRegex, kSets * kWays> m_entries;
    std::array<LruWord, kSets> m_lru;
    std::array<uint8_t, kLookasideSlots> m_lookaside {};
    RXLCachedRegex* m_lastUsed = nullptr;
    SetNumberFunction m_setNumber = defaultSetNumber;
};

} // namespace lumentra
