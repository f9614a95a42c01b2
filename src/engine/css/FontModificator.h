#pragma once
// What an element's tag does to the font it inherits: a size factor, and bold or italic switched on. Only the
// headings, "em" and "b" have one; no tag ever switches bold or italic off.
#include <string_view>

namespace lumentra {

struct FontModificator {
    float sizeMultiplicator = 1;
    bool bold = false;
    bool italic = false;

    static constexpr FontModificator fontModificatorWithSize(float size, bool isBold, bool isItalic)
    {
        return { size, isBold, isItalic };
    }
    // The modificator of a tag name; null for a tag without one. The table never changes.
    static const FontModificator* forTag(std::string_view tagName);
};

} // namespace lumentra
