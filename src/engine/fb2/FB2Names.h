#pragma once
// The names that the FB2 converter and its readers share: the files of a converted book folder and the notes
// body.
#include <string>
#include <string_view>

#include "foundation/xml/XMLAttributes.h"

namespace lumentra::fb2 {

inline constexpr const char* kDescriptionFile = "description.xml";
inline constexpr const char* kNotesFile = "notes.xml";
inline constexpr const char* kContentsFile = "contents.plist";
// The notes manager's file, which lives in the same folder.
inline constexpr const char* kMarksFile = "marks.plist";

// The reason of every FB2 opening failure that has no message key of its own.
inline constexpr const char* kOpenFailureReason = "FB2: Проблемы при открытии fb2";
// The title of a notes body without a title of its own.
inline constexpr const char* kNotesTitle = "Примечания";

// "section%d.xml"
std::string sectionFileName(int index);

inline bool isNotesBody(const std::string& elementName, const fnd::XMLAttributes& attributes)
{
    if (elementName != "body") return false;
    const std::string* name = attributes.find("name");
    return name && *name == "notes";
}

// An embedded image's id names a file of its own in the book folder: one plain name (no "/" or "\", not
// hidden) that none of the folder's own files has.
bool isWritableImageName(std::string_view name);

} // namespace lumentra::fb2
