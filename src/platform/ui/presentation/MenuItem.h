#pragma once
// One command of the edit menu: the title it shows and the action it names, which the menu hands to the first
// responder (Responder::performMenuAction).
#include <string>

namespace lumentra::ui {

struct MenuItem {
    std::string title;
    std::string action;

    bool operator==(const MenuItem&) const = default;
};

} // namespace lumentra::ui
