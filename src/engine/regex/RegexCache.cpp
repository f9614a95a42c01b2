/*
 * Finds or compiles expressions in a fixed table of entries. A lookup tries the last-used entry,
 * then the lookaside slot, then the four ways of the pattern's set, and finally compiles over the
 * set's least recently used way. A hit past the first step goes through markUsed, which keeps all
 * three shortcuts in step.
 */
#include "engine/regex/RegexCache.h"

#include <functional>

#include "engine/regex/RXLLowMemoryWarningObserver.h"

namespace lumentra {

std::mutex rxl_cacheSpinLock;

RegexCache& RegexCache::shared()
{
    // A static library may drop a load-time initializer, so the observer is registered on first use.
    static std::once_flag observing;
    std::call_once(observing, [] { RXLLowMemoryWarningObserver::startObserving(); });
    static RegexCache* cache = new RegexCache;
    return *cache;
}

void RegexCache::LruWord::mark(size_t way)
{
    bits = static_cast<uint16_t>(bits | (0xfu << (4 * way)));
    // Starting from zero, mark(0) gives 0x000e and a following mark(1) gives 0x00dc: row 0 has
    // lost its bit for column 1 while row 1 keeps its bit for column 0, so way 1 counts as newer.
    bits = static_cast<uint16_t>(bits & ~(0x1111u << way));
}

size_t RegexCache::LruWord::victim() const
{
    // In an unused set every row is zero, so ways are filled from 3 down to 0.
    for (size_t way = kWays; way-- > 0;) {
        if (((bits >> (4 * way)) & 0xfu) == 0) return way;
    }
    return kWays - 1;
}

size_t RegexCache::defaultSetNumber(std::u16string_view, size_t hash, RXLRegexOptions options)
{
    return (hash ^ options) % kSets;
}

void RegexCache::markUsed(size_t index, size_t slot)
{
    m_lastUsed = &m_entries[index];
    m_lookaside[slot] = static_cast<uint8_t>(index);
    m_lru[index / kWays].mark(index % kWays);
}

RXLCachedRegex* RegexCache::lookup(std::u16string_view pattern, RXLRegexOptions options, const void* patternAddress,
    UParseError& parseError, UErrorCode& status)
{
    if (m_lastUsed && m_lastUsed->holds(pattern, options)) return m_lastUsed;

    const size_t slot
        = (options + (options >> 4) + (reinterpret_cast<uintptr_t>(patternAddress) >> 4)) % kLookasideSlots;
    const size_t lookasideIndex = m_lookaside[slot];
    // A slot never written holds 0 and a slot may be stale after an eviction, so the entry has to
    // prove that it holds the pattern.
    if (m_entries[lookasideIndex].holds(pattern, options)) {
        markUsed(lookasideIndex, slot);
        return m_lastUsed;
    }

    const size_t hash = std::hash<std::u16string_view>()(pattern);
    const size_t set = m_setNumber(pattern, hash, options) % kSets;
    for (size_t way = kWays; way-- > 0;) {
        const size_t index = set * kWays + way;
        if (m_entries[index].regexHash == hash && m_entries[index].holds(pattern, options)) {
            markUsed(index, slot);
            return m_lastUsed;
        }
    }

    const size_t index = set * kWays + m_lru[set].victim();
    RXLCachedRegex& victim = m_entries[index];
    // compile clears the victim first, so the shortcut must not go on pointing at it.
    if (m_lastUsed == &victim) m_lastUsed = nullptr;
    if (!victim.compile(pattern, hash, options, parseError, status)) {
        m_lastUsed = nullptr;
        return nullptr;
    }
    markUsed(index, slot);
    return m_lastUsed;
}

void RegexCache::forgetSubject(const std::u16string& subject)
{
    for (RXLCachedRegex& entry : m_entries) {
        if (entry.isSetTo(subject)) entry.clearSubject();
    }
}

void RegexCache::flush()
{
    // The lookaside table and the LRU words may stay as they are, since a closed entry never
    // passes holds.
    m_lastUsed = nullptr;
    for (RXLCachedRegex& entry : m_entries) entry.clear();
}

bool RegexCache::isCached(std::u16string_view pattern, RXLRegexOptions options) const
{
    for (const RXLCachedRegex& entry : m_entries) {
        if (entry.holds(pattern, options)) return true;
    }
    return false;
}

} // namespace lumentra
