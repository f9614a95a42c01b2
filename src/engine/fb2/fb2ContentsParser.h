#pragma once
// Reads a converted FB2 book's contents entries back from "contents.plist" in its book folder.
#include <memory>
#include <vector>

namespace lumentra {

class EMBook;
class epubContentsElement;

class fb2ContentsParser {
public:
    // Reads the file now. Each record's file name becomes the full path of that file in the book folder.
    // `failed` when the file is missing, is no array, or gives no entry.
    explicit fb2ContentsParser(const EMBook& book);

    const std::vector<std::shared_ptr<epubContentsElement>>& contents() const { return m_contents; }
    bool failed() const { return m_failed; }

private:
    std::vector<std::shared_ptr<epubContentsElement>> m_contents;
    bool m_failed = false;
};

} // namespace lumentra
