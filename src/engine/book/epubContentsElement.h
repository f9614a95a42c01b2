#pragma once
// One entry of a book's flat contents list, and the unit of reading: the pager lays out one entry as one
// chapter, and saved positions and marks name a chapter by its `readOrder`.
//
// Entries are built while a book loads and are read-only afterwards, so several threads may share one.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Value.h"

namespace lumentra {

// No book has more contents entries than this; one with more is refused, as a pager of so many chapters (and
// the list itself) would take memory without bound.
inline constexpr size_t kMaxContentsEntries = 65536;

class epubContentsElement {
public:
    epubContentsElement() = default;
    // From a record of "contents.plist": "filename" (only its last path component is kept), "index",
    // "readOrder", "level" (0 when missing), "number" and "title". Not shared, no anchors.
    explicit epubContentsElement(const fnd::Value& dictionary);
    virtual ~epubContentsElement() = default;

    static std::shared_ptr<epubContentsElement> element();
    static std::shared_ptr<epubContentsElement> elementWithDictionary(const fnd::Value& dictionary);

    // The record form: the texts that are none, the shared-file flag and the anchors are left out.
    fnd::Value dictionary() const;
    // Equal when `other` is exactly this class (not a subclass) and has the same index; nothing else counts.
    bool isEqual(const epubContentsElement& other) const;
    bool operator==(const epubContentsElement& other) const { return isEqual(other); }
    size_t hash() const { return static_cast<size_t>(static_cast<uint32_t>(m_index)); }
    // A new entry of the receiver's class with every field.
    virtual std::shared_ptr<epubContentsElement> copy() const;
    std::string description() const;

    int32_t index() const { return m_index; }
    void setIndex(int32_t index) { m_index = index; }
    int32_t readOrder() const { return m_readOrder; }
    void setReadOrder(int32_t readOrder) { m_readOrder = readOrder; }
    const std::optional<std::string>& number() const { return m_number; }
    void setNumber(std::optional<std::string> number) { m_number = std::move(number); }
    int32_t level() const { return m_level; }
    void setLevel(int32_t level) { m_level = level; }
    const std::optional<std::string>& title() const { return m_title; }
    void setTitle(std::optional<std::string> title) { m_title = std::move(title); }
    // The full path of the chapter's source file.
    const std::optional<std::string>& fileName() const { return m_fileName; }
    void setFileName(std::optional<std::string> fileName) { m_fileName = std::move(fileName); }
    // The chapter is a slice of a file that other entries point into, from `startAnchor` (none: the file's
    // start) to `finishAnchor` (none: the file's end).
    bool sharesFileWithOtherChapters() const { return m_sharesFileWithOtherChapters; }
    void setSharesFileWithOtherChapters(bool shares) { m_sharesFileWithOtherChapters = shares; }
    const std::optional<std::string>& startAnchor() const { return m_startAnchor; }
    void setStartAnchor(std::optional<std::string> anchor) { m_startAnchor = std::move(anchor); }
    const std::optional<std::string>& finishAnchor() const { return m_finishAnchor; }
    void setFinishAnchor(std::optional<std::string> anchor) { m_finishAnchor = std::move(anchor); }

private:
    int32_t m_index = 0;
    int32_t m_readOrder = 0;
    std::optional<std::string> m_number;
    int32_t m_level = 0;
    std::optional<std::string> m_title;
    std::optional<std::string> m_fileName;
    bool m_sharesFileWithOtherChapters = false;
    std::optional<std::string> m_startAnchor;
    std::optional<std::string> m_finishAnchor;
};

} // namespace lumentra
