#include "engine/fb2/FB2Names.h"

#include <cctype>

#include "foundation/Text.h"

namespace lumentra::fb2 {

std::string sectionFileName(int index)
{
    return fnd::format("section%d.xml", index);
}

namespace {

// "section" and digits (a sign too, as "%d" could write one) and ".xml": a name a section file could take.
bool looksLikeSectionFile(std::string_view name)
{
    if (!fnd::hasPrefix(name, "section") || !fnd::hasSuffix(name, ".xml")) return false;
    std::string_view number = name.substr(7, name.size() - 7 - 4);
    if (!number.empty() && number.front() == '-') number.remove_prefix(1);
    if (number.empty()) return false;
    for (char c : number)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

} // namespace

bool isWritableImageName(std::string_view name)
{
    if (name.empty() || name.front() == '.') return false;
    if (name.find_first_of("/\\") != std::string_view::npos || name.find('\0') != std::string_view::npos) return false;
    for (const char* own : { kDescriptionFile, kNotesFile, kContentsFile, kMarksFile })
        if (name == own) return false;
    return !looksLikeSectionFile(name);
}

} // namespace lumentra::fb2
