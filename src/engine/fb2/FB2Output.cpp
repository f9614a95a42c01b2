/*
 * Builds one XML file in memory, appending tags and text to a single string while a stack of open
 * names supplies the end tags, so a caller never names what it closes. Call finish once and last,
 * since it moves the text out.
 */
#include "engine/fb2/FB2Output.h"

namespace lumentra {

namespace {

// N counts the literal's closing zero byte, hence N - 1: "&<>" has N = 4 and three characters to
// search for. "a<b" goes out as "a", "&lt;" and "b".
template <size_t N> void appendEscaped(std::string& out, std::string_view text, const char (&special)[N])
{
    size_t from = 0;
    while (from < text.size()) {
        size_t at = text.find_first_of(std::string_view(special, N - 1), from);
        if (at == std::string_view::npos) break;
        out.append(text, from, at - from);
        switch (text[at]) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        }
        from = at + 1;
    }
    out.append(text, from);
}

} // namespace

FB2Output::FB2Output(Kind kind)
    : m_kind(kind)
{
    // Not pushed on the stack, so a surplus appendEndTag cannot close it before finish does.
    if (kind == Kind::Section) m_text = "<body>";
}

void FB2Output::appendStartTag(const std::string& name, const Attributes& attributes)
{
    m_text += '<';
    m_text += name;
    for (const auto& [key, value] : attributes) {
        m_text += ' ';
        m_text += key;
        m_text += "=\"";
        appendEscaped(m_text, value, "&<\"");
        m_text += '"';
    }
    m_text += '>';
    m_openElements.push_back(name);
}

void FB2Output::appendEndTag()
{
    if (m_openElements.empty()) return;
    m_text += "</";
    m_text += m_openElements.back();
    m_text += '>';
    m_openElements.pop_back();
}

void FB2Output::appendText(std::string_view text)
{
    appendEscaped(m_text, text, "&<>");
}

std::string FB2Output::finish()
{
    while (!m_openElements.empty()) appendEndTag();
    if (m_kind == Kind::Section) m_text += "</body>";
    return std::move(m_text);
}

} // namespace lumentra
