#pragma once
// The reading screen as its search screen sees it: the engine's entries, the list of hits they fill, the
// move to a hit and the screen's closing of the search screen. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "engine/pages/epubSearchResult.h"
#include "graphics/Color.h"

namespace lumentra {

class epubContentsElement;
class epubPager;

using SearchResultList = std::vector<epubSearchResultRef>;

class SearchHost {
public:
    virtual ~SearchHost() = default;

    // Drops the page highlight and starts a new, empty list (a new generation: late hits of older runs are
    // dropped).
    virtual void newSearch() = 0;
    // The first run of a search for `string`, in the background; its hits arrive through the search screen's
    // setSearchResults.
    virtual void searchString(const std::u16string& string) = 0;
    // A continuation after `offset` of `entry`'s chapter, in the background; at most one runs at a time, and a
    // second is refused (false).
    virtual bool searchStringFromSymbol(
        const std::u16string& string, size_t offset, const std::shared_ptr<epubContentsElement>& entry)
        = 0;
    // Hands the current list (grown by `results`, when given) to the search screen, sized to it.
    virtual void searchCompleted(const SearchResultList* results) = 0;
    // Moves the reader to the hit and highlights it.
    virtual void switchTo(const epubSearchResultRef& result) = 0;
    virtual void hideSearchPopover() = 0;

    // The shown pager (null before the first): its loading state, and the pages that hits fall on.
    virtual std::shared_ptr<epubPager> searchPager() const = 0;
    // The book's colours.
    virtual gfx::Color searchBackgroundColor() const = 0;
    virtual gfx::Color searchTextColor() const = 0;
};

} // namespace lumentra
