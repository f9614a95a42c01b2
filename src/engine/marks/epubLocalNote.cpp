/*
 * Adds a length and a highlight colour to the common mark and carries both through the stored
 * record. A note is built over a range of a laid-out chapter or from a record whose numbers were
 * checked beforehand, and it finds its pages by comparing its range with that of each text frame.
 */
#include "engine/marks/epubLocalNote.h"

#include <algorithm>
#include <cstdint>

#include "engine/layout/QVFrame.h"
#include "engine/pages/DIZIdaPage.h"
#include "foundation/KeyedArchive.h"

namespace lumentra {

// The range is signed, so a negative location or length becomes 0 before the cast; cast directly,
// -1 would turn into a huge offset.
epubLocalNote::epubLocalNote(Passkey, const DIZIdaChapter& chapter, txt::Range textRange, fnd::Date date,
    std::optional<std::string> comment, gfx::Color markColor)
    : epubMark(kNoteType, chapter, size_t(std::max(0L, textRange.location)), date, std::move(comment),
        size_t(std::max(0L, textRange.length)))
    , m_lenght(size_t(std::max(0L, textRange.length)))
    , m_selectionColor(markColor)
{
}

epubLocalNote::epubLocalNote(Passkey, const fnd::Value& record, const ChaptersByReadOrder& chapters)
    : epubMark(kNoteType, record, chapters)
    , m_lenght(size_t(record.get("lenght").asUnsigned()))
    , m_selectionColor(gfx::Color::yellowColor())
{
    // Yellow set above stays unless the archived colour can be read, so a damaged colour does not
    // cost the reader the note.
    if (auto color = fnd::unarchiveColor(record.get("color")))
        m_selectionColor = { color->red, color->green, color->blue, color->alpha };
}

std::shared_ptr<epubLocalNote> epubLocalNote::initWithChapter(const DIZIdaChapter& chapter, txt::Range textRange,
    fnd::Date date, std::optional<std::string> comment, gfx::Color markColor)
{
    return std::make_shared<epubLocalNote>(Passkey(), chapter, textRange, date, std::move(comment), markColor);
}

std::shared_ptr<epubLocalNote> epubLocalNote::initWithDictionary(
    const fnd::Value& record, const ChaptersByReadOrder& chapters)
{
    return std::make_shared<epubLocalNote>(Passkey(), record, chapters);
}

fnd::Value epubLocalNote::serialize() const
{
    fnd::Value record = epubMark::serialize();
    // The key must keep this spelling: initMarkWithDictionary refuses a note record without a
    // valid "lenght".
    record.set("lenght", fnd::Value::unsignedInteger(m_lenght));
    const gfx::Color& c = m_selectionColor;
    record.set("color", fnd::Value::data(fnd::archivedDataWithColor({ c.red, c.green, c.blue, c.alpha })));
    return record;
}

bool epubLocalNote::belongsToPage(const DIZIdaPage& page) const
{
    DIZIdaPage::FramesRef frames = page.frames();
    if (!frames) return false;
    // In unsigned arithmetic that saturates: a stored note may carry any offset and length.
    const size_t start = location();
    const size_t end = start + std::min(m_lenght, SIZE_MAX - start);
    for (const QVFrameRef& frame : *frames) {
        const txt::Range r = QVFrameGetStringRange(frame);
        const size_t first = size_t(std::max(0L, r.location));
        const size_t last = size_t(std::max(0L, r.end())); // just past the frame
        // For a frame over 100 to 200, a note from 90 to 110 ends inside, one from 50 to 250 spans
        // it, and one from 90 to 100 only touches it and does not count. An empty note at 150
        // still counts, through its start.
        const bool startsInside = first <= start && start < last;
        const bool endsInside = end > first && end <= last;
        const bool spans = start < first && end > last;
        if (startsInside || endsInside || spans) return true;
    }
    return false;
}

} // namespace lumentra
