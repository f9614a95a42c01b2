#include "engine/marks/epubLocalNote.h"

#include <algorithm>

#include "engine/layout/QVFrame.h"
#include "engine/pages/DIZIdaPage.h"
#include "foundation/KeyedArchive.h"

namespace lumentra {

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
    record.set("lenght", fnd::Value::unsignedInteger(m_lenght));
    const gfx::Color& c = m_selectionColor;
    record.set("color", fnd::Value::data(fnd::archivedDataWithColor({ c.red, c.green, c.blue, c.alpha })));
    return record;
}

bool epubLocalNote::belongsToPage(const DIZIdaPage& page) const
{
    DIZIdaPage::FramesRef frames = page.frames();
    if (!frames) return false;
    const long start = long(location());
    const long end = start + long(m_lenght);
    for (const QVFrameRef& frame : *frames) {
        const txt::Range r = QVFrameGetStringRange(frame);
        const bool startsInside = r.location <= start && start < r.end();
        const bool endsInside = end > r.location && end <= r.end();
        const bool spans = start < r.location && end > r.end();
        if (startsInside || endsInside || spans) return true;
    }
    return false;
}

} // namespace lumentra
