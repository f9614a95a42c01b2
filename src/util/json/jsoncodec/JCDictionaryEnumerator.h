#pragma once
// Walks the keys of a dictionary in its own order. Changing the dictionary meanwhile is safe: the walk goes on
// from the key it reached.
#include <optional>
#include <string>
#include <vector>

#include "foundation/Value.h"

namespace lumentra {

class JCDictionaryEnumerator {
public:
    explicit JCDictionaryEnumerator(fnd::Value dictionary)
        : m_dictionary(std::move(dictionary))
    {
    }

    // The next key, or nothing at the end.
    std::optional<std::string> nextObject();
    // The keys not yet walked.
    std::vector<std::string> allObjects();

private:
    fnd::Value m_dictionary;
    std::optional<std::string> m_lastKey;
    bool m_finished = false;
};

} // namespace lumentra
