/*
 * Stores text with its attributes as a map from run start to a shared, immutable attribute set; a
 * run ends where the next one starts, or at the end of the text. Attribute changes go through
 * modify, which splits runs at the range's edges, gives the changed runs new sets and joins equal
 * neighbours again. Text changes go through replaceCharacters, which builds a new map from the
 * runs before, inside and after the replaced range. Lookups find a run by binary search and rely
 * on a run starting at 0 whenever the text is not empty.
 */
#include "text/AttributedString.h"

#include "foundation/Exception.h"
#include "foundation/Text.h"

namespace lumentra::txt {

namespace {

// One shared empty set saves an allocation per plain run and lets sameAttributes settle such pairs
// by pointer.
AttributesRef emptyAttributes()
{
    static const AttributesRef empty = std::make_shared<const Attributes>();
    return empty;
}

// The pointer test is a shortcut; sets made separately are still compared by value. Neither
// reference may be null.
bool sameAttributes(const AttributesRef& a, const AttributesRef& b)
{
    return a == b || *a == *b;
}

} // namespace

AttributedString::AttributedString(std::u16string text, const Attributes& attributes)
    : m_text(std::move(text))
{
    // Empty text gets no run, so attributes passed with it are dropped.
    if (!m_text.empty())
        m_runs.emplace(0, attributes.empty() ? emptyAttributes() : std::make_shared<const Attributes>(attributes));
}

void AttributedString::checkRange(Range range) const
{
    // An empty range at the very end passes, which append and insert need: {5, 0} is valid in a
    // text of length 5.
    if (range.location < 0 || range.length < 0 || range.end() > length())
        throw fnd::Exception(fnd::NSRangeException,
            fnd::format("range {%ld, %ld} out of bounds; string length %ld", range.location, range.length, length()));
}

void AttributedString::checkIndex(long index) const
{
    if (index < 0 || index >= length())
        throw fnd::Exception(
            fnd::NSRangeException, fnd::format("index %ld out of bounds; string length %ld", index, length()));
}

AttributedString::RunMap::const_iterator AttributedString::runAt(long index) const
{
    // upper_bound gives the first run that starts after the index, so the one before it holds the
    // index. With runs at 0 and 4, index 3 finds 4 and steps back to 0. The map must not be empty,
    // so callers check first.
    return std::prev(m_runs.upper_bound(index));
}

void AttributedString::splitAt(long position)
{
    // A run already starts at 0, and one starting at the length would cover nothing.
    if (position <= 0 || position >= length()) return;
    auto next = m_runs.upper_bound(position);
    auto run = std::prev(next);
    // Both halves share one set, so equal neighbours exist until coalesce runs.
    if (run->first != position) m_runs.emplace_hint(next, position, run->second);
}

// Joins equal neighbours among the runs from the one before `from` to the one starting at `to`.
void AttributedString::coalesce(long from, long to)
{
    if (m_runs.empty()) return;
    // Starting at the run that holds from - 1 lets the run before the change join the first
    // changed one. With A at 0, A at 4 and B at 6, coalesce(4, 6) erases the run at 4 and keeps 0
    // and 6.
    auto prev = std::prev(m_runs.upper_bound(std::max(0L, from - 1)));
    auto it = std::next(prev);
    while (it != m_runs.end() && it->first <= to) {
        if (sameAttributes(prev->second, it->second)) {
            // Erasing the right-hand run is enough: the left one now reaches to the next start.
            // prev stays, so it can absorb several runs in a row.
            it = m_runs.erase(it);
        } else {
            prev = it;
            ++it;
        }
    }
}

template <typename Modify> void AttributedString::modify(Range range, Modify&& fn)
{
    checkRange(range);
    if (range.length == 0) return;
    // After both splits the range covers whole runs, so the loop changes nothing outside it, and
    // find meets a run that starts exactly at the location.
    splitAt(range.location);
    splitAt(range.end());
    for (auto it = m_runs.find(range.location); it != m_runs.end() && it->first < range.end(); ++it) {
        // Works on a copy because the set may be shared with other runs, substrings and callers
        // that hold a reference.
        Attributes changed = *it->second;
        fn(changed);
        if (!(changed == *it->second))
            it->second = changed.empty() ? emptyAttributes() : std::make_shared<const Attributes>(std::move(changed));
    }
    // The end is included so that the run just after the range can join too.
    coalesce(range.location, range.end());
}

void AttributedString::addAttribute(AttributeKey key, AttributeValue value, Range range)
{
    // Checked once here, not per run: a wrong type throws before anything changes.
    Attributes probe;
    probe.set(key, value);
    // The value is copied, not moved, because the lambda runs once for each run in the range.
    modify(range, [&](Attributes& a) { a.set(key, value); });
}

void AttributedString::addAttributes(const Attributes& attributes, Range range)
{
    modify(range, [&](Attributes& a) { a.merge(attributes); });
}

void AttributedString::setAttributes(const Attributes& attributes, Range range)
{
    modify(range, [&](Attributes& a) { a = attributes; });
}

void AttributedString::removeAttribute(AttributeKey key, Range range)
{
    modify(range, [&](Attributes& a) { a.remove(key); });
}

// The effective range is the whole run. As neighbours differ, it is also the longest range with
// this exact set.
AttributesRef AttributedString::attributesAtIndex(long index, Range* effectiveRange) const
{
    checkIndex(index);
    auto run = runAt(index);
    if (effectiveRange) {
        auto next = std::next(run);
        long end = next == m_runs.end() ? length() : next->first;
        *effectiveRange = { run->first, end - run->first };
    }
    return run->second;
}

AttributeValue AttributedString::attributeAtIndex(AttributeKey key, long index, Range* longestEffectiveRange) const
{
    return attributeAtIndex(key, index, longestEffectiveRange, { 0, length() });
}

// Compares only the one key, so it crosses runs that differ in other keys. With one font in the
// runs at 0 and 3, another at 7, and index 4, the font's range is {0, 7}; within {2, 3} it is
// clipped to {2, 3}.
AttributeValue AttributedString::attributeAtIndex(
    AttributeKey key, long index, Range* longestEffectiveRange, Range inRange) const
{
    checkIndex(index);
    checkRange(inRange);
    auto run = runAt(index);
    const AttributeValue& value = run->second->get(key);
    if (longestEffectiveRange) {
        long start = run->first;
        // Stops once the start reaches inRange, since anything earlier would be clipped away.
        for (auto it = run; it != m_runs.begin() && start > inRange.location;) {
            --it;
            if (!attributeValuesEqual(it->second->get(key), value)) break;
            start = it->first;
        }
        long end = length();
        for (auto it = std::next(run); it != m_runs.end(); ++it) {
            if (it->first >= inRange.end() || !attributeValuesEqual(it->second->get(key), value)) {
                end = it->first;
                break;
            }
        }
        start = std::max(start, inRange.location);
        // The index need not lie inside inRange. Clipping can then put the end before the start,
        // and the length becomes 0 rather than negative.
        end = std::min(end, inRange.end());
        *longestEffectiveRange = { start, std::max(0L, end - start) };
    }
    return value;
}

AttributedString AttributedString::substring(Range range) const
{
    checkRange(range);
    AttributedString out;
    out.m_text = m_text.substr(static_cast<size_t>(range.location), static_cast<size_t>(range.length));
    // Leaves before runAt, which needs a run to exist, and keeps empty text without runs.
    if (range.length == 0) return out;
    // The first run may start before the range, so its start is raised to it. Runs at 0, 5 and 9
    // cut to {3, 4} give runs at 0 and 2, sharing the same sets.
    for (auto it = runAt(range.location); it != m_runs.end() && it->first < range.end(); ++it)
        out.m_runs.emplace(std::max(it->first, range.location) - range.location, it->second);
    return out;
}

// Starts are added in ascending order, so the hint at the end holds. Replacing {2, 3} by one unit
// X in a text of length 10 with A at 0 and B at 6 gives delta -2 and the runs A at 0, X at 2, A at
// 3 and B at 4.
void AttributedString::replaceCharacters(Range range, const AttributedString& replacement)
{
    checkRange(range);
    long delta = replacement.length() - range.length;
    RunMap runs;
    for (const auto& [start, attrs] : m_runs) {
        if (start >= range.location) break;
        runs.emplace_hint(runs.end(), start, attrs);
    }
    for (const auto& [start, attrs] : replacement.m_runs) runs.emplace_hint(runs.end(), range.location + start, attrs);
    if (range.end() < length()) {
        auto tail = runAt(range.end());
        // The run that holds the end of the range may have begun before it, so its remainder gets
        // a start of its own right after the new text.
        runs.emplace_hint(runs.end(), range.end() + delta, tail->second);
        for (++tail; tail != m_runs.end(); ++tail) runs.emplace_hint(runs.end(), tail->first + delta, tail->second);
    }
    // The text changes only after the runs are built, because length() and runAt above describe
    // the old text.
    m_text.replace(static_cast<size_t>(range.location), static_cast<size_t>(range.length), replacement.m_text);
    m_runs = std::move(runs);
    // Covers both seams; after a deletion they are the same position.
    coalesce(range.location, range.location + replacement.length());
}

void AttributedString::replaceCharacters(Range range, std::u16string_view text)
{
    checkRange(range);
    AttributedString replacement;
    // The copy is made before the text changes, so the view may point into this string's own text.
    replacement.m_text = std::u16string(text);
    if (!text.empty()) {
        // Used as it is only when the string is empty and has no run to inherit from.
        AttributesRef attrs = emptyAttributes();
        if (range.length > 0)
            attrs = runAt(range.location)->second;
        else if (range.location > 0)
            attrs = runAt(range.location - 1)->second;
        else if (length() > 0)
            attrs = m_runs.begin()->second;
        replacement.m_runs.emplace(0, attrs);
    }
    replaceCharacters(range, replacement);
}

void AttributedString::insert(const AttributedString& string, long index)
{
    replaceCharacters({ index, 0 }, string);
}

void AttributedString::append(const AttributedString& string)
{
    replaceCharacters({ length(), 0 }, string);
}

void AttributedString::deleteCharacters(Range range)
{
    replaceCharacters(range, AttributedString());
}

std::vector<std::pair<Range, AttributesRef>> AttributedString::runs() const
{
    // The result holds its own references to the sets, so later edits do not alter it.
    std::vector<std::pair<Range, AttributesRef>> out;
    out.reserve(m_runs.size());
    for (auto it = m_runs.begin(); it != m_runs.end(); ++it) {
        auto next = std::next(it);
        long end = next == m_runs.end() ? length() : next->first;
        out.emplace_back(Range { it->first, end - it->first }, it->second);
    }
    return out;
}

bool AttributedString::operator==(const AttributedString& other) const
{
    if (m_text != other.m_text || m_runs.size() != other.m_runs.size()) return false;
    // Comparing run by run works because runs are kept joined: equal attributes over equal text
    // give the same starts. The size check above keeps b within its map.
    for (auto a = m_runs.begin(), b = other.m_runs.begin(); a != m_runs.end(); ++a, ++b)
        if (a->first != b->first || !sameAttributes(a->second, b->second)) return false;
    return true;
}

} // namespace lumentra::txt
