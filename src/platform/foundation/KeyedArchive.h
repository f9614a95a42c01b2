#pragma once
// The keyed archive of a colour object, as the settings and the notes store colours: a binary property list
// with "$archiver" "NSKeyedArchiver", "$version" 100000, "$top" {"root": UID 1} and "$objects" ["$null",
// the colour, its class]. The colour holds "UIColorComponentCount" 4, "UIRed", "UIGreen", "UIBlue",
// "UIAlpha" (reals), "NSRGB" (the ASCII text "r g b a" ending in a NUL byte) and "NSColorSpace" 2, and its
// class is {"$classname": "UIColor", "$classes": ["UIColor", "NSObject"]}.
#include <optional>

#include "foundation/Value.h"

namespace lumentra::fnd {

// Device RGB components, each normally 0…1.
struct ColorComponents {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    bool operator==(const ColorComponents&) const = default;
};

// Never fails for finite components; a non-finite component is written as 0.
Data archivedDataWithColor(const ColorComponents& color);

// The colour of an archive; nullopt when the bytes are not a keyed archive whose root is a colour
// ("UIColor" or "NSColor" class with RGB or white components). Archives of the platform's own making, which
// may carry only "NSRGB" or "NSWhite", are read too.
std::optional<ColorComponents> unarchiveColor(const Data& archive);
// The same for a Value: nullopt unless it holds data.
std::optional<ColorComponents> unarchiveColor(const Value& archive);

} // namespace lumentra::fnd
