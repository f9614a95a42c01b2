#pragma once
// Text with attributes over ranges, over UTF-16 (positions count code units). Attributes are kept as runs:
// each run starts where the attributes change, neighbouring runs never hold equal attributes, and finding
// or changing the run at a position costs O(log n) in the number of runs.
//
// Ranges out of bounds throw fnd::Exception (NSRangeException), as the platform raises them.
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/Attributes.h"
#include "text/Range.h"

namespace lumentra::txt {

class AttributedString {
public:
    AttributedString() = default;
    explicit AttributedString(std::u16string text, const Attributes& attributes = {});

    const std::u16string& string() const { return m_text; }
    long length() const { return static_cast<long>(m_text.size()); }

    // An editing batch. Runs stay coalesced after every change, so a batch only marks the changes as one.
    void beginEditing() { ++m_editing; }
    void endEditing()
    {
        if (m_editing > 0) --m_editing;
    }
    bool isEditing() const { return m_editing > 0; }

    // Sets one attribute over the range, keeping the others.
    void addAttribute(AttributeKey key, AttributeValue value, Range range);
    // Merges: every key of `attributes` is set over the range; keys it does not hold stay.
    void addAttributes(const Attributes& attributes, Range range);
    // Replaces all attributes over the range.
    void setAttributes(const Attributes& attributes, Range range);
    void removeAttribute(AttributeKey key, Range range);

    // The attributes at an index (0 <= index < length) and the run that holds them.
    AttributesRef attributesAtIndex(long index, Range* effectiveRange = nullptr) const;
    // One attribute at an index, and the longest range around it within `inRange` (the whole text when
    // omitted) over which it has the same value.
    AttributeValue attributeAtIndex(AttributeKey key, long index, Range* longestEffectiveRange = nullptr) const;
    AttributeValue attributeAtIndex(AttributeKey key, long index, Range* longestEffectiveRange, Range inRange) const;

    AttributedString substring(Range range) const;
    void replaceCharacters(Range range, const AttributedString& replacement);
    // The new text takes the attributes of the first replaced character, or of the character before an
    // empty range (after it at the start).
    void replaceCharacters(Range range, std::u16string_view text);
    void insert(const AttributedString& string, long index);
    void append(const AttributedString& string);
    void deleteCharacters(Range range);

    // The runs in order: each range with its attributes.
    std::vector<std::pair<Range, AttributesRef>> runs() const;
    size_t runCount() const { return m_runs.size(); }

    bool operator==(const AttributedString& other) const;

private:
    using RunMap = std::map<long, AttributesRef>;

    void checkRange(Range range) const;
    void checkIndex(long index) const;
    RunMap::const_iterator runAt(long index) const;
    void splitAt(long position);
    void coalesce(long from, long to);
    template <typename Modify> void modify(Range range, Modify&& fn);

    std::u16string m_text;
    RunMap m_runs; // run start -> attributes; covers [0, length) without gaps when the text is not empty
    int m_editing = 0;
};

} // namespace lumentra::txt
