#pragma once
// Told by the font picker when the reader confirms a changed font, size or colour scheme: the font at its
// size and the font's name as the picker lists it. The colours are already stored in the book.
#include <string>

#include "text/Forward.h"

namespace lumentra {

class FontChangeDelegate {
public:
    virtual ~FontChangeDelegate() = default;
    virtual void fontChangedToFont(const txt::FontRef& font, const std::string& name) = 0;
};

} // namespace lumentra
