#pragma once
// One file of a converted FB2 book while it is being written. It knows which of its start tags are still open,
// so that it can always be finished well formed: a book may cut a file short anywhere (a section nested in a
// paragraph ends the file at that point), and the file then closes what it opened. Text is escaped ("&", "<",
// ">"), and so are attribute values ("&", "<", "\"").
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumentra {

class FB2Output {
public:
    enum class Kind { Section, Description, Notes };
    using Attributes = std::vector<std::pair<std::string, std::string>>;

    // A section file starts with "<body>" and ends with "</body>", around the section.
    explicit FB2Output(Kind kind);

    Kind kind() const { return m_kind; }
    void appendStartTag(const std::string& name, const Attributes& attributes);
    // Closes the innermost element that this file opened.
    void appendEndTag();
    void appendText(std::string_view text);
    // The whole file: the elements still open are closed, innermost first.
    std::string finish();

private:
    Kind m_kind;
    std::string m_text;
    std::vector<std::string> m_openElements;
};

} // namespace lumentra
