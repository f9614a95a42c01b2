#pragma once
// The platform's string drawing as the screens call it: the text module's, under the toolkit's names.
#include "text/StringDrawing.h"

namespace lumentra::ui {

using TextAlignment = txt::StringAlignment;
using LineBreakMode = txt::StringLineBreak;

using txt::boldSystemFontOfSize;
using txt::drawAtViewPoint;
using txt::drawInRect;
using txt::drawInViewRect;
using txt::endOfText;
using txt::sizeWithFont;
using txt::systemFontOfSize;

} // namespace lumentra::ui
