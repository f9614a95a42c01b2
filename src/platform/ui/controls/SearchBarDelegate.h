#pragma once
// What a search bar tells its delegate. Every call has a default that does nothing.
#include <string>

namespace lumentra::ui {

class SearchBar;

class SearchBarDelegate {
public:
    virtual ~SearchBarDelegate() = default;
    virtual void searchBarTextDidBeginEditing(SearchBar&) { }
    virtual void searchBarTextDidEndEditing(SearchBar&) { }
    // After each typed change (UTF-8), not after setText.
    virtual void searchBarTextDidChange(SearchBar&, const std::string& /*text*/) { }
    virtual void searchBarCancelButtonClicked(SearchBar&) { }
    // The keyboard's return key.
    virtual void searchBarSearchButtonClicked(SearchBar&) { }
};

} // namespace lumentra::ui
