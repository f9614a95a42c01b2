#pragma once
// A bookmark: a mark (type 1) at one character of a chapter.
#include "engine/marks/epubMark.h"

namespace lumentra {

class epubBookmark : public epubMark {
public:
    // At `location` of the laid-out chapter, with the excerpt around it and no description.
    static std::shared_ptr<epubBookmark> initWithChapter(const DIZIdaChapter& chapter, size_t location, fnd::Date date);
    // From a checked record (see epubMark::initMarkWithDictionary).
    static std::shared_ptr<epubBookmark> initWithDictionary(
        const fnd::Value& record, const ChaptersByReadOrder& chapters);

    // Shown on the page whose range in the chapter holds the location.
    bool belongsToPage(const DIZIdaPage& page) const override;

    struct Passkey { };
    epubBookmark(Passkey, const DIZIdaChapter& chapter, size_t location, fnd::Date date);
    epubBookmark(Passkey, const fnd::Value& record, const ChaptersByReadOrder& chapters);
};

} // namespace lumentra
