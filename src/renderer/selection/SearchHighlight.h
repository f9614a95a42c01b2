#pragma once
// The highlight of a search hit on a page: an entry per text frame of the page that the hit touches, when the
// hit lies in the page's chapter (the same reading order). Null otherwise, and for a page whose frames or
// chapter are gone.
#include <memory>

#include "engine/pages/DIZIdaPage.h"
#include "engine/pages/SearchHit.h"
#include "renderer/selection/EMEAGLTextSelection.h"

namespace lumentra {

// The colour of search hits: yellow at alpha 0.2.
inline constexpr gfx::Color kFoundColor(1.0, 1.0, 0.0, 0.2);

std::unique_ptr<EMEAGLTextSelection> makeSearchHighlight(const DIZIdaPageRef& page, const SearchHit* hit);

} // namespace lumentra
