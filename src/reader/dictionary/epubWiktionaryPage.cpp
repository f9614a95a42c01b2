/*
 * Reads one decoded JSON entry and writes it out as a single styled string. The lookup helpers
 * answer a missing member and one of the wrong type alike, so the constructor and appendSense()
 * only ask whether there is something to print. Both feed one Builder, and the order of their
 * append() calls is the reading order of the text.
 */
#include "reader/dictionary/epubWiktionaryPage.h"

#include <cstdlib>
#include <optional>

#include "engine/book/ScreenScale.h"
#include "foundation/Text.h"
#include "graphics/Color.h"
#include "text/AttributedString.h"
#include "text/Attributes.h"
#include "text/Font.h"

namespace lumentra {

namespace {

// The member `key` of `object` when it is text.
std::optional<std::string> textMember(const fnd::Value& object, const std::string& key)
{
    const fnd::Value* value = object.isDictionary() ? object.find(key) : nullptr;
    if (!value || !value->isString()) return std::nullopt;
    return value->asString();
}

// Null when the member is absent or no array. The pointer leads into `object` and lasts only as
// long as that does.
const fnd::Array* arrayMember(const fnd::Value& object, const std::string& key)
{
    const fnd::Value* value = object.isDictionary() ? object.find(key) : nullptr;
    return value && value->isArray() ? &value->asArray() : nullptr;
}

// Text goes through atoi, so "12" gives 12 and "abc" gives 0, the same as an absent id.
int requestIdOf(const fnd::Value& entry)
{
    const fnd::Value* value = entry.isDictionary() ? entry.find("requestid") : nullptr;
    if (!value) return 0;
    if (value->isNumber()) return int(value->asInt());
    if (value->isString()) return std::atoi(value->asString().c_str());
    return 0;
}

// Good for one text: finish() gives the string away, and an append() after it would have none to
// add to. The scale is read once, so all runs of an entry agree: 14 points at scale 2 make a font
// of size 28.
class Builder {
public:
    Builder()
        : m_scale(screenScale())
    {
    }

    void append(const std::string& text, const char* font, double size, const gfx::Color& color)
    {
        if (text.empty()) return;
        txt::Attributes attributes;
        attributes.set(txt::AttributeKey::Font, txt::Font::create(font, size * m_scale));
        attributes.set(txt::AttributeKey::ForegroundColor, color);
        m_text->append(txt::AttributedString(fnd::toUtf16(text), attributes));
    }

    std::shared_ptr<const txt::AttributedString> finish() { return std::move(m_text); }

private:
    double m_scale;
    std::shared_ptr<txt::AttributedString> m_text = std::make_shared<txt::AttributedString>();
};

constexpr gfx::Color kBlack { 0, 0, 0, 1 };
constexpr gfx::Color kGray { 0.5, 0.5, 0.5, 1 };
constexpr gfx::Color kTagColor { 0, 0.5, 0, 1 };
constexpr gfx::Color kExampleColor { 0, 0, 1, 1 };

// `position` counts from 0, and a sense without a description returns before its number is
// printed, so three senses with the second undescribed read "1." and "3.".
void appendSense(Builder& text, size_t position, const fnd::Value& sense)
{
    const std::optional<std::string> description = textMember(sense, "description");
    if (!description) return;
    text.append(fnd::format("%zu. ", position + 1), "Verdana", 14, kBlack);
    if (const fnd::Array* tags = arrayMember(sense, "tags"))
        for (const fnd::Value& tag : *tags)
            if (tag.isString()) text.append(tag.asString() + " ", "Verdana-Italic", 14, kTagColor);
    text.append(*description, "Verdana", 14, kBlack);
    if (const fnd::Array* examples = arrayMember(sense, "examples")) {
        for (const fnd::Value& example : *examples) {
            const std::optional<std::string> exampleText = textMember(example, "text");
            if (!exampleText) continue;
            std::string line = " \u25C6 " + *exampleText;
            // Title and date are printed only along with an author: author "A" and date "1900"
            // without a title give "(A, 1900)".
            if (const std::optional<std::string> author = textMember(example, "author")) {
                line += "(" + *author;
                if (const std::optional<std::string> title = textMember(example, "title")) line += ", " + *title;
                if (const std::optional<std::string> date = textMember(example, "date")) line += ", " + *date;
                line += ")";
            }
            text.append(line, "Verdana-Italic", 14, kExampleColor);
        }
    }
    // Every sense ends its line, with or without examples, so that the next number starts a line of its own.
    text.append("\n", "Verdana-Italic", 14, kExampleColor);
}

} // namespace

epubWiktionaryPage::epubWiktionaryPage(const fnd::Value& entry)
    : m_requestId(requestIdOf(entry))
    , m_pageTitle(textMember(entry, "keyword").value_or(""))
    , m_source(textMember(entry, "source").value_or(""))
    , m_sourceLink(textMember(entry, "link").value_or(""))
{
    Builder text;
    if (entry.isDictionary()) {
        const std::optional<std::string> category = textMember(entry, "lexical_category");
        // The initializer list has already set m_pageTitle, so it can stand in for a missing
        // hyphenated form.
        const std::string heading = textMember(entry, "hyphenated_word").value_or(m_pageTitle);
        // Without a category the heading has to end its own line; with one, the category does.
        text.append(heading + (category ? ", " : "\n"), "Verdana-Bold", 16, kBlack);
        if (category) text.append(*category + "\n", "Verdana", 16, kGray);
        std::string transcription = textMember(entry, "transcription_singular").value_or("");
        if (const std::optional<std::string> plural = textMember(entry, "transcription_plural"))
            transcription += ", " + *plural;
        // On a line of its own, so that the first sense does not run on from it.
        if (!transcription.empty()) text.append(transcription + "\n", "Verdana", 14, kBlack);
        if (const fnd::Array* senses = arrayMember(entry, "explanation"))
            for (size_t i = 0; i < senses->size(); ++i) appendSense(text, i, (*senses)[i]);
    }
    // Done outside the test above, so an entry that is no object still gets a string, an empty
    // one, and users of the text can ask its length without a null check.
    m_formattedText = text.finish();
}

} // namespace lumentra
