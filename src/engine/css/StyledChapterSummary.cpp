/*
 * Turns a styled chapter into a tree of plain values. styledChapterSummary starts from what
 * chapterSummary gives, adds the runs of the attributed text when there is one, and then fills in
 * margins on the picture entries already in the summary. styledRunsSummary does the run part alone
 * and needs only a text, with the two helpers turning a colour and a paragraph style into values.
 */
#include "engine/css/StyledChapterSummary.h"

#include "engine/chapter/ChapterSummary.h"
#include "engine/chapter/epubImage.h"
#include "engine/chapter/epubXMLParser.h"
#include "text/AttributedString.h"
#include "text/Font.h"
#include "text/ParagraphStyle.h"

namespace lumentra {

namespace {

fnd::Value colorValue(const gfx::Color& color)
{
    return fnd::Value::array({ fnd::Value::real(color.red), fnd::Value::real(color.green), fnd::Value::real(color.blue),
        fnd::Value::real(color.alpha) });
}

fnd::Value paragraphValue(const txt::ParagraphStyle& style)
{
    using Specifier = txt::ParagraphStyleSpecifier;
    fnd::Value paragraph = fnd::Value::dictionary();
    // The one setting written as a whole number; the others are lengths and stay real.
    paragraph.set("alignment", fnd::Value::integer(static_cast<int64_t>(style.value(Specifier::Alignment))));
    paragraph.set("firstLineHeadIndent", fnd::Value::real(style.value(Specifier::FirstLineHeadIndent)));
    paragraph.set("headIndent", fnd::Value::real(style.value(Specifier::HeadIndent)));
    paragraph.set("tailIndent", fnd::Value::real(style.value(Specifier::TailIndent)));
    paragraph.set("paragraphSpacing", fnd::Value::real(style.value(Specifier::ParagraphSpacing)));
    paragraph.set("paragraphSpacingBefore", fnd::Value::real(style.value(Specifier::ParagraphSpacingBefore)));
    return paragraph;
}

} // namespace

fnd::Value styledRunsSummary(const txt::AttributedString& text)
{
    fnd::Value runs = fnd::Value::array();
    for (const auto& [range, attributes] : text.runs()) {
        fnd::Value run = fnd::Value::dictionary();
        run.set("location", fnd::Value::integer(range.location));
        run.set("length", fnd::Value::integer(range.length));
        if (const txt::FontRef font = attributes->font()) {
            run.set("font", font->name());
            run.set("size", fnd::Value::real(font->size()));
        }
        if (const auto color = attributes->foregroundColor()) run.set("color", colorValue(*color));
        // Presence is what counts here, not the number, so a superscript of 0 that a run carries
        // is still written.
        if (const auto superscript = attributes->superscript())
            run.set("superscript", fnd::Value::integer(*superscript));
        if (const txt::ParagraphStyleRef style = attributes->paragraphStyle())
            run.set("paragraph", paragraphValue(*style));
        runs.append(run);
    }
    return runs;
}

fnd::Value styledChapterSummary(const epubXMLParser& chapter)
{
    fnd::Value summary = chapterSummary(chapter);
    if (const auto& text = chapter.attributedText()) summary.set("runs", styledRunsSummary(*text));
    // Looked up only after "runs" is set, so that this pointer into the summary is not held across
    // an insertion.
    fnd::Value* images = summary.mutableFind("images");
    // Entries and pictures are paired by index, which relies on both lists having the same order.
    // The loop does nothing without an "images" entry and stops at the end of the shorter list.
    for (size_t i = 0; images && i < chapter.images().size() && i < images->asArray().size(); ++i) {
        const epubImage& image = *chapter.images()[i];
        images->mutableArray()[i].set("margins",
            fnd::Value::array({ fnd::Value::real(image.marginTop()), fnd::Value::real(image.marginRight()),
                fnd::Value::real(image.marginBottom()), fnd::Value::real(image.marginLeft()) }));
    }
    return summary;
}

} // namespace lumentra
