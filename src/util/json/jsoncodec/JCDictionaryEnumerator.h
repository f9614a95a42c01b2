#pragma once
// Walks the keys of a dictionary in its own order. The enumerator reads the dictionary it was given, which must
// outlive it; changing that dictionary meanwhile is safe: the walk goes on from the key it reached.
#include <optional>
#include <string>
#include <vector>

#include "foundation/Value.h"

namespace lumentra {

class JCDictionaryEnumerator {
public:
    explicit JCDictionaryEnumerator(const fnd::Value& dictionary)
        : m_dictionary(dictionary)
    {
    }
    explicit JCDictionaryEnumerator(fnd::Value&&) = delete;

    // The next key, or nothing at the end.
    std::optional<std::string> nextObject();
    // The keys not yet walked.
    std::vector<std::string> allObjects();

private:
    const fnd::Value& m_dictionary;
    std::optional<std::string> m_lastKey;
    bool m_finished = false;
};

} // namespace lumentra
