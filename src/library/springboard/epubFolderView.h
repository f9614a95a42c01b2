#pragma once
// The tile of a folder: blank, with the tile's delete mark, glow and drag behaviour.
#include "library/springboard/epubSpringboardElement.h"

namespace lumentra {

class epubFolderView : public epubSpringboardElement {
public:
    using epubSpringboardElement::epubSpringboardElement;
};

} // namespace lumentra
