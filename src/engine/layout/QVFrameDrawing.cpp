// Drawing a frame's lines, apart from the rest of the frame: a program that only lays books out never takes it
// in, nor the drawing library under it.
#include "engine/layout/QVAssert.h"
#include "engine/layout/QVFrame.h"
#include "engine/layout/QVFrameImpl.h"
#include "graphics/BitmapContext.h"
#include "text/Line.h"

namespace lumentra {

void QVFrameDraw(const QVFrameRef& frame, gfx::BitmapContext& context)
{
    QV_ASSERT(frame && frame->path != nullptr, "frame->path != NULL");
    gfx::Point origin = frame->path->boundingBox().origin;
    for (size_t i = 0; i < frame->lines.size(); ++i) {
        context.setTextPosition(origin + frame->linesOrigins[i]);
        frame->lines[i]->draw(context);
    }
}

} // namespace lumentra
