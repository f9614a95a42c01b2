#pragma once
// An opened plain-text book. Its first load rewrites the book file, once, as a small FB2 document in UTF-8 (the
// text in one section, each line a paragraph) and converts that as any FB2 book is converted.
#include <string>
#include <string_view>

#include "engine/fb2/fb2BookCache.h"

namespace lumentra {

class txtBookCache : public fb2BookCache {
public:
    explicit txtBookCache(std::shared_ptr<EMBook> book);

    // The text's own markup characters ("<", ">", "&") are escaped and characters that XML cannot carry dropped,
    // so that any text converts. A file that begins with the wrapping is not wrapped again. Raises
    // InvalidBookException with the FB2 failure reason when the file is not UTF-8 or UTF-16 text or cannot be
    // rewritten, and as the conversion does.
    void prepareFile() override;

private:
    // The document a text becomes.
    static std::string wrappedText(std::u16string_view text);
};

} // namespace lumentra
