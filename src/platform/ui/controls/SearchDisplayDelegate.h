#pragma once
// What a search display controller asks of its delegate. Both questions answer true by default: reload the
// results table.
#include <string>

namespace lumentra::ui {

class SearchDisplayController;

class SearchDisplayDelegate {
public:
    virtual ~SearchDisplayDelegate() = default;
    // After each typed change of the search bar's text (UTF-8).
    virtual bool searchDisplayControllerShouldReloadTableForSearchString(SearchDisplayController&, const std::string&)
    {
        return true;
    }
    // After the selected scope changes.
    virtual bool searchDisplayControllerShouldReloadTableForSearchScope(SearchDisplayController&, int /*scope*/)
    {
        return true;
    }
};

} // namespace lumentra::ui
