/*
 * Finds a tag's font change by comparing its name, case included, with each entry of a
 * compile-time table in turn.
 */
#include "engine/css/FontModificator.h"

#include <array>
#include <utility>

namespace lumentra {

const FontModificator* FontModificator::forTag(std::string_view tagName)
{
    // Constant data: nothing to build, so nothing to guard.
    static constexpr std::array<std::pair<std::string_view, FontModificator>, 8> table { {
        { "h1", fontModificatorWithSize(3.0f, true, false) },
        { "h2", fontModificatorWithSize(2.5f, true, false) },
        { "h3", fontModificatorWithSize(2.0f, true, false) },
        { "h4", fontModificatorWithSize(1.8f, true, false) },
        { "h5", fontModificatorWithSize(1.5f, true, false) },
        { "h6", fontModificatorWithSize(1.2f, true, false) },
        { "em", fontModificatorWithSize(1.0f, false, true) },
        { "b", fontModificatorWithSize(1.0f, true, false) },
    } };
    for (const auto& [name, modificator] : table) {
        // The loop must bind by reference: the returned pointer then leads into the static table
        // and outlives the call, where a copy would leave it dangling.
        if (name == tagName) return &modificator;
    }
    return nullptr;
}

} // namespace lumentra
