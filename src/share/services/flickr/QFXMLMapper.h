#pragma once
// XML as nested dictionaries: an element is a dictionary of its attributes, its text under "_text" and its
// children under their names, as a dictionary, or as an array when the name repeats or when the element's name is
// the child's plus "s" ("groups" holding "group"). The root is stored under its name.
#include <optional>
#include <string>

#include "foundation/Exception.h"
#include "foundation/Value.h"

namespace lumentra {

inline constexpr const char* QFXMLMapperException = "QFXMLMapperException";
inline constexpr const char* QFXMLMapperTextKey = "_text";

class QFXMLMapper {
public:
    // The mapped document, or nothing when it is not well-formed XML. Throws fnd::Exception QFXMLMapperException
    // when its structure clashes ("Faulty XML structure": a name that is both an attribute and a child element,
    // for one).
    static std::optional<fnd::Value> dictionaryMappedFromXMLData(const fnd::Data& data);
};

// The text of a mapped element ("_text"); empty when it has none.
std::string textContent(const fnd::Value& element);

} // namespace lumentra
