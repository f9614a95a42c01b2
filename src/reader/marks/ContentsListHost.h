#pragma once
// The reading screen as its contents, bookmarks and notes list sees it: the open book, its contents and marks,
// the pager that lays it out, and the moves and changes the list asks for.
#include <memory>
#include <vector>

#include "engine/marks/epubMark.h"

namespace lumentra {

class CommonBookCache;
class EMBook;
class epubContentsElement;
class epubPager;

class ContentsListHost {
public:
    virtual ~ContentsListHost() = default;
    virtual const std::shared_ptr<EMBook>& currentBook() const = 0;
    // The cache whose notes manager holds the marks.
    virtual const std::shared_ptr<CommonBookCache>& cache() const = 0;
    virtual const std::vector<std::shared_ptr<epubContentsElement>>& contents() const = 0;
    // The pager of the present orientation; null before the first appearance.
    virtual const std::shared_ptr<epubPager>& pager() const = 0;
    // Moves to a chapter's start, or to a character of it.
    virtual void setChapter(int chapter) = 0;
    virtual void setChapter(int chapter, long symbolOffset) = 0;
    virtual void removeMark(const std::shared_ptr<epubMark>& mark) = 0;
    virtual void hideContentsPopover() = 0;
};

} // namespace lumentra
