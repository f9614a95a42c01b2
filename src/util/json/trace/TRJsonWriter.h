#pragma once
// Writes values as JSON text. A one-byte character number and the shared booleans are written as true/false;
// an object that offers `proxyForJson` is written as its proxy. Failures answer nothing and leave the error
// trace (see TRJsonBase).
#include <optional>
#include <string>

#include "util/json/trace/TRJsonBase.h"

namespace lumentra {

class TRJsonWriter : public TRJsonBase {
public:
    // An array or a dictionary (or an object whose proxy is one); anything else fails with "Not valid type for
    // JSON".
    std::optional<std::string> stringWithObject(const fnd::Value& value);
    // Any value.
    std::optional<std::string> stringWithFragment(const fnd::Value& value);

    // Indented output: a line feed and two spaces per level before each element, " : " after keys.
    bool humanReadable() const { return m_humanReadable; }
    void setHumanReadable(bool humanReadable) { m_humanReadable = humanReadable; }
    // Keys in ascending order (as strings compare, by UTF-16 code units).
    bool sortKeys() const { return m_sortKeys; }
    void setSortKeys(bool sortKeys) { m_sortKeys = sortKeys; }

private:
    bool append(const fnd::Value& value, std::string& out);
    bool appendArray(const fnd::Value& array, std::string& out);
    bool appendDictionary(const fnd::Value& dictionary, std::string& out);
    void appendIndent(std::string& out) const;

    bool m_humanReadable = false;
    bool m_sortKeys = false;
    unsigned m_proxyDepth = 0;
};

} // namespace lumentra
