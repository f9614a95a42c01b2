#pragma once
// The reading screen as the note editor sees it: the book whose colours the editor takes, the receiver of the
// edited text and colour, and the one that takes the editor away.
#include <memory>
#include <string>

#include "graphics/Color.h"

namespace lumentra {

class EMBook;

class NoteEditorHost {
public:
    virtual ~NoteEditorHost() = default;
    virtual const std::shared_ptr<EMBook>& currentBook() const = 0;
    virtual void completeNoteCustomizationUseText(const std::string& text, const gfx::Color& color) = 0;
    virtual void hideCustomizationPopover() = 0;
};

} // namespace lumentra
