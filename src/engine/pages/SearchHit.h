#pragma once
// A search hit as the reading surface reads it: the contents entry of the hit's chapter and the hit's range in
// that chapter's text. The reading screen's search results are such hits.
#include <memory>

#include "text/Range.h"

namespace lumentra {

class epubContentsElement;

class SearchHit {
public:
    virtual ~SearchHit() = default;
    virtual const std::shared_ptr<epubContentsElement>& chapterDescription() const = 0;
    virtual txt::Range rangeInChapter() const = 0;
};

} // namespace lumentra
