// A look over a binary property list's object table before libplist parses it (see PlistNode.h).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "foundation/PlistNode.h"

namespace lumentra::fnd::detail {

namespace {

uint64_t readBigEndian(const uint8_t* p, size_t width)
{
    uint64_t v = 0;
    for (size_t i = 0; i < width; ++i) v = (v << 8) | p[i];
    return v;
}

class ObjectTable {
public:
    ObjectTable(const uint8_t* bytes, size_t size)
        : m_bytes(bytes)
    {
        if (size < 8 + 32) return;
        const uint8_t* trailer = bytes + size - 32;
        m_offsetWidth = trailer[6];
        m_refWidth = trailer[7];
        m_count = readBigEndian(trailer + 8, 8);
        m_top = readBigEndian(trailer + 16, 8);
        m_tableAt = readBigEndian(trailer + 24, 8);
        m_end = size - 32;
        m_valid = m_offsetWidth > 0 && m_offsetWidth <= 8 && m_refWidth > 0 && m_refWidth <= 8 && m_tableAt < m_end
            && m_count <= (m_end - m_tableAt) / m_offsetWidth && m_top < m_count;
    }

    bool valid() const { return m_valid; }
    uint64_t count() const { return m_count; }
    uint64_t top() const { return m_top; }

    // The object's offset, or nothing when it lies in the trailer or past it. An offset into the header is one
    // like any other to libplist, so the objects there are looked at too.
    std::optional<size_t> offsetOf(uint64_t index) const
    {
        uint64_t o = readBigEndian(m_bytes + m_tableAt + index * m_offsetWidth, m_offsetWidth);
        if (o >= m_end) return std::nullopt;
        return static_cast<size_t>(o);
    }

    uint8_t marker(size_t offset) const { return m_bytes[offset]; }

    // The element count of the object at `o` and where its elements start; false when it runs off the end.
    bool elements(size_t o, uint64_t& count, size_t& start) const
    {
        count = m_bytes[o] & 0x0F;
        start = o + 1;
        if (count != 0x0F) return true;
        if (start >= m_end || (m_bytes[start] & 0xF0) != 0x10) return false;
        size_t width = size_t(1) << (m_bytes[start] & 0x0F);
        if (width > 8 || start + 1 + width > m_end) return false;
        count = readBigEndian(m_bytes + start + 1, width);
        start += 1 + width;
        return true;
    }

    // The references an array, set or dictionary holds (a dictionary's keys, then its values); nothing when
    // they run past the objects.
    std::optional<std::vector<uint64_t>> references(size_t o) const
    {
        uint8_t type = m_bytes[o] & 0xF0;
        if (type != 0xA0 && type != 0xC0 && type != 0xD0) return std::vector<uint64_t>();
        uint64_t count = 0;
        size_t start = 0;
        if (!elements(o, count, start)) return std::nullopt;
        if (type == 0xD0) count *= 2;
        if (start > m_end || count > (m_end - start) / m_refWidth) return std::nullopt;
        std::vector<uint64_t> refs(count);
        for (uint64_t i = 0; i < count; ++i) refs[i] = readBigEndian(m_bytes + start + i * m_refWidth, m_refWidth);
        return refs;
    }

    // A string whose characters all lie before the offset table and none of which is NUL: the only key that
    // libplist is sure to take without harm.
    bool isSafeKey(size_t o) const
    {
        uint8_t type = m_bytes[o] & 0xF0;
        uint64_t length = 0;
        size_t at = 0;
        if ((type != 0x50 && type != 0x60) || !elements(o, length, at)) return false;
        size_t unit = type == 0x50 ? 1 : 2;
        if (at > m_end || length > (m_end - at) / unit) return false;
        for (uint64_t c = 0; c < length; ++c)
            if (readBigEndian(m_bytes + at + c * unit, unit) == 0) return false;
        return true;
    }

private:
    const uint8_t* m_bytes;
    size_t m_offsetWidth = 0;
    size_t m_refWidth = 0;
    uint64_t m_count = 0;
    uint64_t m_top = 0;
    uint64_t m_tableAt = 0;
    size_t m_end = 0;
    bool m_valid = false;
};

// Every key of every dictionary, wherever the offset table puts either.
bool anyKeyIsUnsafe(const ObjectTable& table)
{
    for (uint64_t i = 0; i < table.count(); ++i) {
        std::optional<size_t> o = table.offsetOf(i);
        if (!o || (table.marker(*o) & 0xF0) != 0xD0) continue;
        auto refs = table.references(*o);
        if (!refs) return true;
        for (size_t k = 0; k < refs->size() / 2; ++k) {
            uint64_t ref = (*refs)[k];
            std::optional<size_t> key = ref < table.count() ? table.offsetOf(ref) : std::nullopt;
            if (!key || !table.isSafeKey(*key)) return true;
        }
    }
    return false;
}

// The nesting below the top object exceeds the limit, or the containers form a cycle. Each object's depth is
// worked out once, so shared sub-trees cost nothing extra; the walk keeps its own stack.
bool nestsTooDeeply(const ObjectTable& table)
{
    constexpr int kUnknown = -1;
    constexpr int kOnPath = -2;
    std::vector<int> depth(table.count(), kUnknown);
    struct Frame {
        uint64_t index;
        std::vector<uint64_t> refs;
        size_t next = 0;
        int deepest = 0;
    };
    std::vector<Frame> path;
    auto enter = [&](uint64_t index) {
        std::optional<size_t> o = table.offsetOf(index);
        depth[index] = kOnPath;
        auto refs = o ? table.references(*o) : std::nullopt;
        path.push_back({ index, refs ? std::move(*refs) : std::vector<uint64_t>() });
    };
    enter(table.top());
    while (!path.empty()) {
        Frame& frame = path.back();
        if (frame.next == frame.refs.size()) {
            depth[frame.index] = frame.deepest + 1;
            int finished = depth[frame.index];
            path.pop_back();
            if (!path.empty()) path.back().deepest = std::max(path.back().deepest, finished);
            continue;
        }
        uint64_t child = frame.refs[frame.next++];
        if (child >= table.count()) continue;
        if (depth[child] == kOnPath) return true;
        if (depth[child] == kUnknown) {
            if (static_cast<int>(path.size()) > kMaxPlistNesting) return true;
            enter(child);
        } else {
            // A shared array already measured lies as deep below this path as it is deep itself.
            if (static_cast<int>(path.size()) + depth[child] > kMaxPlistNesting + 1) return true;
            frame.deepest = std::max(frame.deepest, depth[child]);
        }
    }
    return false;
}

} // namespace

bool binaryPlistIsSafeToParse(const uint8_t* bytes, size_t size)
{
    ObjectTable table(bytes, size);
    if (!table.valid()) return true;
    return !anyKeyIsUnsafe(table) && !nestsTooDeeply(table);
}

} // namespace lumentra::fnd::detail
