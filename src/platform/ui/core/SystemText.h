#pragma once
// The toolkit's own words: the titles of system bar buttons, the back button's fallback, a row's delete
// confirmation and the mail sheet's. They follow the interface's language as the main bundle chooses it (English or
// Russian), as a system's own controls follow the application's localization.
#include <string>
#include <string_view>

namespace lumentra::ui {

// `english` in the interface's language; itself when the language is English or the word is not one of the
// toolkit's.
std::string systemText(std::string_view english);

} // namespace lumentra::ui
