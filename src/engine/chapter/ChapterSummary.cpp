/*
 * Copies the results of a finished parse into nested dictionaries and arrays. It only reads the
 * chapter, and each section is built apart and then stored under its name, so anchors, footnotes
 * and images appear even when empty.
 */
#include "engine/chapter/ChapterSummary.h"

#include "engine/chapter/epubImage.h"
#include "engine/chapter/epubXMLParser.h"
#include "foundation/Text.h"

namespace lumentra {

namespace {

std::string relativeTo(const std::string& folder, const std::string& path)
{
    // The added slash makes the match end at a folder boundary: with the folder "/b/one",
    // "/b/one/p.png" becomes "p.png", but "/b/one2/p.png" stays whole.
    if (fnd::hasPrefix(path, folder + "/")) return path.substr(folder.size() + 1);
    return path;
}

} // namespace

fnd::Value chapterSummary(const epubXMLParser& chapter)
{
    fnd::Value summary = fnd::Value::dictionary();
    summary.set("text", chapter.text() ? fnd::Value::fromUtf16(*chapter.text()) : fnd::Value());

    fnd::Value anchors = fnd::Value::dictionary();
    for (const auto& [id, position] : chapter.anchors()) anchors.set(id, fnd::Value::integer(position));
    summary.set("anchors", anchors);

    fnd::Value footnotes = fnd::Value::array();
    // Footnotes are an array of ranges, not a dictionary by target, so several links to one target
    // each keep their entry.
    for (const auto& [range, target] : chapter.footnotes()) {
        fnd::Value link = fnd::Value::dictionary();
        link.set("location", fnd::Value::integer(range.location));
        link.set("length", fnd::Value::integer(range.length));
        link.set("target", target);
        footnotes.append(link);
    }
    summary.set("footnotes", footnotes);

    fnd::Value images = fnd::Value::array();
    for (const auto& image : chapter.images()) {
        fnd::Value picture = fnd::Value::dictionary();
        picture.set("src", relativeTo(chapter.bookFolder(), image->src()));
        picture.set("position", fnd::Value::integer(image->textPosition()));
        picture.set("width", fnd::Value::real(image->size().width));
        picture.set("height", fnd::Value::real(image->size().height));
        picture.set("floating", fnd::Value::integer(image->floating()));
        images.append(picture);
    }
    summary.set("images", images);
    return summary;
}

} // namespace lumentra
