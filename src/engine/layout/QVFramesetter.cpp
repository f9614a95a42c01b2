#include "engine/layout/QVFramesetter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/hyphen/epubHyphenator.h"
#include "engine/layout/QVAssert.h"
#include "engine/layout/QVFrameImpl.h"
#include "engine/layout/QVLineBreaker.h"
#include "engine/settings/SettingsManager.h"
#include "text/AttributedString.h"
#include "text/ParagraphStyle.h"
#include "text/Typesetter.h"

namespace lumentra {

namespace {

constexpr char16_t kPlaceholder = 0xFFFD; // where the chapter parser put a picture
constexpr uint8_t kAlignmentLeft = 0;
constexpr uint8_t kAlignmentJustified = 3;

// The line breaker's constants.
constexpr double kMinimumLineWidth = 100;
constexpr double kNoFirstIndentAbove = 72; // head indents between this and half the width
constexpr double kFirstLineIndent = 20;
constexpr double kFirstLineKeeps = 90;
constexpr double kLineGap = 5;
constexpr double kHyphenRoom = 1.1;
constexpr double kHyphenGap = 0.1;
constexpr double kJustification = 1.0;

// One paragraph of the text, its closing newline included, with the distances of its paragraph style.
struct paragraph {
    txt::Range range;
    double firstLineHeadIndent = 0;
    double headIndent = 0;
    double tailIndent = 0; // a distance from the right edge
    double paragraphSpacingBefore = 0;
    double paragraphSpacing = 0;
    uint8_t alignment = kAlignmentLeft;
    double lineSpacing = 0;
};

// The line that did not fit at the bottom of a frame, as it was broken: the next frame, which most often starts
// with it, takes it instead of breaking and setting it again (layout is deterministic: the break would come out
// the same).
struct PendingLine {
    long frameLocation = -1;
    long endPosition = 0;
    long position = -1;
    double availableWidth = 0;
    QVLineBreak lineBreak; // its line set
};

} // namespace

struct QVFramesetter {
    std::shared_ptr<const txt::AttributedString> sourceString;
    std::unique_ptr<txt::Typesetter> typesetter;
    // In text order, covering the text without gaps. Layout writes the first-line indent it used back.
    std::vector<paragraph> paragraphs;
    bool hyphenationEnabled = false;
    QVLineBreaker::HyphenLines hyphens;
    PendingLine pending;
};

namespace {

paragraph paragraphFrom(const txt::AttributedString& text, txt::Range range, long stylePosition, uint8_t alignment)
{
    paragraph p;
    p.range = range;
    p.alignment = alignment;
    if (txt::ParagraphStyleRef style = text.attributesAtIndex(stylePosition)->paragraphStyle()) {
        using S = txt::ParagraphStyleSpecifier;
        p.headIndent = style->value(S::HeadIndent);
        p.tailIndent = style->value(S::TailIndent);
        p.paragraphSpacingBefore = style->value(S::ParagraphSpacingBefore);
        p.paragraphSpacing = style->value(S::ParagraphSpacing);
        p.firstLineHeadIndent = style->value(S::FirstLineHeadIndent);
        p.lineSpacing = style->value(S::LineSpacing);
    }
    return p;
}

std::vector<paragraph> paragraphTable(const txt::AttributedString& text, uint8_t alignment)
{
    std::vector<paragraph> table;
    table.reserve(32);
    const std::u16string& s = text.string();
    long length = text.length();
    long position = 0;
    while (position < length) {
        long start = position;
        // A picture's placeholder before a paragraph is not where its style is read.
        if (start < length - 1 && s[size_t(start)] == kPlaceholder) ++position;
        long stylePosition = position;
        size_t newline = s.find(u'\n', size_t(position));
        long end = newline == std::u16string::npos ? length : long(newline) + 1;
        table.push_back(paragraphFrom(text, { start, end - start }, stylePosition, alignment));
        position = end;
    }
    return table;
}

// The width of a paragraph's lines and where they sit: narrower than 100 units, a line stays 100 wide and the
// rest of the width is shared in the ratio of the indents (evenly when both are 0).
struct LineBox {
    double width = 0;
    double left = 0;
    double right = 0;
};

LineBox lineBoxFor(const paragraph& p, double frameWidth)
{
    double w = frameWidth - p.headIndent - p.tailIndent;
    if (w > kMinimumLineWidth) return { w, p.headIndent, p.tailIndent };
    double sum = std::fabs(p.headIndent) + std::fabs(p.tailIndent);
    double k = sum > 0 ? std::fabs(p.headIndent) / sum : 0.5;
    double rest = frameWidth - kMinimumLineWidth;
    return { kMinimumLineWidth, rest * k, rest * (1 - k) };
}

// The first-line indent a paragraph gets (and keeps: it is written back into the table).
double firstLineIndentFor(paragraph& p, double frameWidth)
{
    double indent = p.firstLineHeadIndent;
    if (p.headIndent > kNoFirstIndentAbove && p.headIndent < frameWidth * 0.5)
        indent = 0;
    else if (indent > 0)
        indent = kFirstLineIndent;
    p.firstLineHeadIndent = indent;
    return indent;
}

// The indent of one line: a first line keeps at least 90 units of width, and a hanging (negative) indent
// reaches at most 100 units short of the frame's width.
double lineIndentFor(double firstLineIndent, const LineBox& box, double frameWidth)
{
    double indent = std::min(firstLineIndent, box.width - kFirstLineKeeps);
    double hangLimit = std::max(frameWidth - kMinimumLineWidth, 0.0);
    if (indent < 0 && -indent > hangLimit) indent = -hangLimit;
    return indent;
}

std::vector<paragraph>::iterator paragraphHolding(std::vector<paragraph>& table, long location)
{
    auto it = std::upper_bound(
        table.begin(), table.end(), location, [](long loc, const paragraph& p) { return loc < p.range.location; });
    if (it == table.begin()) return table.end();
    --it;
    return it->range.contains(location) ? it : table.end();
}

} // namespace

QVLayoutSettings QVLayoutSettings::current()
{
    SettingsManager& settings = SettingsManager::manager();
    return { settings.hyphenationIsEnabled() ? QVHyphenation::On : QVHyphenation::Off,
        settings.aligmentType() != 0 ? QVAlignment::Justified : QVAlignment::Left };
}

QVFramesetterRef QVFramesetterCreateWithAttributedString(std::shared_ptr<const txt::AttributedString> string)
{
    return QVFramesetterCreateWithAttributedString(std::move(string), QVLayoutSettings::current());
}

QVFramesetterRef QVFramesetterCreateWithAttributedString(
    std::shared_ptr<const txt::AttributedString> string, QVLayoutSettings settings)
{
    if (!string) string = std::make_shared<const txt::AttributedString>();
    auto framesetter = std::make_shared<QVFramesetter>();
    uint8_t alignment = settings.alignment == QVAlignment::Justified ? kAlignmentJustified : kAlignmentLeft;
    framesetter->paragraphs = paragraphTable(*string, alignment);
    framesetter->typesetter = std::make_unique<txt::Typesetter>(string);
    framesetter->sourceString = std::move(string);
    framesetter->hyphenationEnabled = settings.hyphenation == QVHyphenation::On;
    return framesetter;
}

QVFrameRef QVFramesetterCreateFrame(
    const QVFramesetterRef& framesetter, txt::Range range, const gfx::PathRef& path, const fnd::Value* frameAttributes)
{
    return QVFramesetterCreateFrameExt(framesetter, range, path, frameAttributes, 0, QVOverrun::Forbidden);
}

QVFrameRef QVFramesetterCreateFrameExt(const QVFramesetterRef& framesetter, txt::Range range, const gfx::PathRef& path,
    const fnd::Value* frameAttributes, double extraHeight, QVOverrun allowOverrun)
{
    QV_ASSERT(framesetter != nullptr, "framesetter != NULL");
    QV_ASSERT(frameAttributes == nullptr, "frameAttributes == NULL");
    gfx::Rect rect;
    bool pathIsRect = path && path->isRect(&rect);
    QV_ASSERT(pathIsRect, "pathIsRect");

    QVFramesetter& fs = *framesetter;
    const txt::Typesetter& typesetter = *fs.typesetter;
    const txt::AttributedString& text = *fs.sourceString;
    const long location = range.location;
    const long endPosition = range.length == 0 ? text.length() : location + range.length;
    // Nothing left after the last character: no line fits, as for any other empty area.
    if (location == text.length() && endPosition <= location) return nullptr;

    auto para = paragraphHolding(fs.paragraphs, location);
    bool firstParagraphFound = para != fs.paragraphs.end();
    QV_ASSERT(firstParagraphFound, "firstParagraph != NULL");

    const double W = rect.width();
    const double H = rect.height();
    const epubHyphenator* hyphenator = fs.hyphenationEnabled ? &epubHyphenator::sharedInstance() : nullptr;
    QVLineBreaker breaker(typesetter, hyphenator, fs.hyphens, location, endPosition,
        para->alignment == kAlignmentJustified ? QVAlignment::Justified : QVAlignment::Left, kHyphenRoom);

    auto frame = std::make_shared<QVFrame>();
    frame->lines.reserve(8);
    frame->linesOrigins.reserve(8);
    long lastTextLineEnd = location;

    LineBox box = lineBoxFor(*para, W);
    double u = 0;
    bool firstLine = location == para->range.location;
    const std::u16string& s = text.string();
    if (location == para->range.location + 1 && s[size_t(para->range.location)] == kPlaceholder) {
        firstLine = true;
        u = para->paragraphSpacingBefore;
    }

    long pos = location;
    while (pos < endPosition) {
        if (pos == para->range.location) {
            u += para->paragraphSpacingBefore;
            firstLine = true;
            box = lineBoxFor(*para, W);
        }
        double firstIndent = firstLineIndentFor(*para, W);
        double indent = firstLine ? lineIndentFor(firstIndent, box, W) : 0;
        double available = box.width - indent;

        const PendingLine& pending = fs.pending;
        QVLineBreak lineBreak = pending.position == pos && pending.availableWidth == available
                && pending.endPosition == endPosition && breaker.wouldFind(pending.lineBreak, pending.frameLocation)
            ? pending.lineBreak
            : breaker.findBreak(pos, available);
        fs.pending.position = -1;
        const QVLineBreak found = lineBreak;
        if (allowOverrun == QVOverrun::Forbidden && lineBreak.position > endPosition)
            lineBreak = { endPosition, nullptr, 0, nullptr };
        long paragraphEnd = para->range.end();

        txt::LineRef line = lineBreak.line ? lineBreak.line : typesetter.createLine({ pos, lineBreak.position - pos });
        // Justifying changes the width only: whether the line fits is known before.
        txt::TypographicBounds bounds = line->typographicBounds();
        u += bounds.ascent + bounds.descent + bounds.leading;
        if (u > H + extraHeight) {
            if (found.position == lineBreak.position) {
                fs.pending = { location, endPosition, pos, available, found };
                fs.pending.lineBreak.line = line;
            }
            u = H;
            break;
        }
        bool justified = false;
        if (para->alignment == kAlignmentJustified && lineBreak.position != paragraphEnd) {
            if (txt::LineRef wide
                = line->justifiedLine(kJustification, available - kHyphenRoom * lineBreak.hyphenWidth)) {
                line = std::move(wide);
                justified = true;
                bounds.width = line->typographicBounds().width;
            }
        }

        double x = box.left + indent;
        double y = (H - u) + bounds.descent;
        // A right-to-left paragraph starts at the right: its lines sit flush right, the first-line indent on
        // that side, and a hyphen goes to the left of the text.
        const bool rightToLeft = line->isRightToLeft();
        if (rightToLeft) x = box.left + line->penOffsetForFlush(1, available);
        if (lineBreak.hyphen) {
            // A line that could not be stretched (one long word) keeps its hyphen beside it: at the edge it would
            // stand apart from the word it ends.
            double hyphenX;
            if (rightToLeft)
                hyphenX = x + line->trailingWhitespaceWidth() - (1 + kHyphenGap) * lineBreak.hyphenWidth;
            else
                hyphenX = justified ? W - lineBreak.hyphenWidth - box.right
                                    : x + bounds.width + kHyphenGap * lineBreak.hyphenWidth;
            frame->lines.push_back(lineBreak.hyphen);
            frame->linesOrigins.push_back({ hyphenX, y });
        }
        frame->lines.push_back(line);
        frame->linesOrigins.push_back({ x, y });
        lastTextLineEnd = lineBreak.position;
        if (u > H) break;

        u += para->lineSpacing + kLineGap;
        firstLine = false;
        pos = lineBreak.position;
        if (pos == paragraphEnd) {
            u += para->paragraphSpacing;
            if (++para == fs.paragraphs.end()) {
                // An allowed overrun may end past the range; otherwise the range ran past the text.
                QV_ASSERT(pos == endPosition || allowOverrun == QVOverrun::Allowed, "pos == endPos");
                break;
            }
        }
    }

    if (frame->lines.empty()) return nullptr;
    frame->stringRange = { location, lastTextLineEnd - location };
    if (u == H) {
        frame->path = path;
    } else {
        // Below H the frame keeps the top of the rectangle; above it (the allowance used) it reaches lower.
        double shift = H - u;
        frame->path = gfx::Path::createWithRect({ rect.x(), rect.y() + shift, W, u });
        for (gfx::Point& origin : frame->linesOrigins) origin.y -= shift;
    }
    return frame;
}

} // namespace lumentra
