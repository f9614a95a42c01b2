#pragma once
// A note: a mark (type 2) over a range of a chapter, with the reader's comment and a highlight colour.
#include "engine/marks/epubMark.h"
#include "graphics/Color.h"
#include "text/Range.h"

namespace lumentra {

class epubLocalNote : public epubMark {
public:
    // Over `textRange` of the laid-out chapter, with the excerpt around it; the comment is the description.
    static std::shared_ptr<epubLocalNote> initWithChapter(const DIZIdaChapter& chapter, txt::Range textRange,
        fnd::Date date, std::optional<std::string> comment, gfx::Color markColor);
    // From a checked record (see epubMark::initMarkWithDictionary). A colour that cannot be read is yellow.
    static std::shared_ptr<epubLocalNote> initWithDictionary(
        const fnd::Value& record, const ChaptersByReadOrder& chapters);

    fnd::Value serialize() const override;
    // Shown on a page when it overlaps one of the page's text frames: it starts in the frame, ends in it, or
    // spans it.
    bool belongsToPage(const DIZIdaPage& page) const override;

    size_t lenght() const { return m_lenght; }
    txt::Range textRange() const { return { long(location()), long(m_lenght) }; }
    const gfx::Color& selectionColor() const { return m_selectionColor; }
    void setSelectionColor(gfx::Color color) { m_selectionColor = color; }

    struct Passkey { };
    epubLocalNote(Passkey, const DIZIdaChapter& chapter, txt::Range textRange, fnd::Date date,
        std::optional<std::string> comment, gfx::Color markColor);
    epubLocalNote(Passkey, const fnd::Value& record, const ChaptersByReadOrder& chapters);

private:
    size_t m_lenght;
    gfx::Color m_selectionColor;
};

} // namespace lumentra
