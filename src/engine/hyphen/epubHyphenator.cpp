/*
 * Chooses hyphenation patterns by the letters of a word and passes the word on to them. One shared
 * instance holds both languages, each loaded once on first use; the constructor asks for English
 * at once.
 */
#include "engine/hyphen/epubHyphenator.h"

#include <atomic>
#include <system_error>

#include "engine/hyphen/localizedHyphenator.h"
#include "foundation/Thread.h"

namespace lumentra {

// The header only declares localizedHyphenator, so the limit is written in both classes and must
// change in both.
static_assert(epubHyphenator::maxWordLength == localizedHyphenator::maxWordLength);

const epubHyphenator& epubHyphenator::sharedInstance()
{
    // The initialisation of a local static runs once, under a lock that other first callers wait on.
    static const epubHyphenator* instance = new epubHyphenator;
    return *instance;
}

void epubHyphenator::loadInBackground()
{
    static std::atomic<bool> started { false };
    // The flag is never lowered, so a thread that failed to start is not tried again.
    if (started.exchange(true)) return;
    try {
        fnd::Thread::detachNewThread("hyphenator", [] {
            try {
                sharedInstance();
            } catch (...) {
                // The next caller of sharedInstance meets the failure itself.
            }
        });
    } catch (const std::system_error&) {
    }
}

epubHyphenator::epubHyphenator()
{
    // Index 1 is "en", by the order of the initializer in the header.
    patterns(m_languages[1]);
}

epubHyphenator::~epubHyphenator() = default;

epubHyphenator::Language::Language(const char* code)
    : code(code)
{
}

epubHyphenator::Language::~Language() = default;

const localizedHyphenator& epubHyphenator::patterns(Language& language) const
{
    // A load that throws leaves the flag unset, so the next caller tries again.
    std::call_once(language.loaded, [&] { language.patterns = std::make_unique<localizedHyphenator>(language.code); });
    return *language.patterns;
}

void epubHyphenator::hyphenateWord(std::u16string_view word, int maxPosition, std::vector<int>& hyphenPositions) const
{
    hyphenPositions.clear();
    // The list is already cleared here, so a word of up to 3 units or more than 64 gives no points
    // and loads no language.
    if (word.size() <= 3 || word.size() > size_t(maxWordLength)) return;
    std::string_view locale = localizedHyphenator::localeForWord(word);
    for (Language& language : m_languages) {
        if (language.code == locale) return patterns(language).hyphenateWord(word, maxPosition, hyphenPositions);
    }
}

std::vector<int> epubHyphenator::hyphenateWord(std::u16string_view word, int maxPosition) const
{
    std::vector<int> positions;
    hyphenateWord(word, maxPosition, positions);
    return positions;
}

} // namespace lumentra
