#pragma once
// The process-wide hyphenator: English and Russian pattern hyphenation for the line breaker.
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace lumentra {

class localizedHyphenator;

class epubHyphenator {
public:
    // Words longer than this (in UTF-16 units) get no points.
    static constexpr int maxWordLength = 64;

    // Made on the first call, which loads the English patterns while it holds the class lock: callers on other
    // threads wait until loading is complete. The Russian patterns are loaded by the first word that needs them
    // (most books have none), which other threads needing them wait for. Never destroyed. A pattern file missing
    // from the bundle leaves its language without points.
    static const epubHyphenator& sharedInstance();
    // Loading takes a few milliseconds, as long as parsing a chapter, so the first user can have it done
    // meanwhile: the first call makes `sharedInstance` on a background thread of its own (fnd::Thread); a caller
    // of `sharedInstance` meanwhile waits for it. Later calls, and a failure to start a thread, do nothing; the
    // instance is then made on first use as ever.
    static void loadInBackground();

    // Replaces `hyphenPositions` by the word's hyphenation points in ascending order: p is a break after the
    // first p UTF-16 units, 2 <= p <= maxPosition (the word's length when maxPosition is 0 or beyond it). The
    // word may be in any case; one with a Russian letter takes the Russian patterns. Takes no lock once the
    // word's language is loaded.
    void hyphenateWord(std::u16string_view word, int maxPosition, std::vector<int>& hyphenPositions) const;
    std::vector<int> hyphenateWord(std::u16string_view word, int maxPosition = 0) const;

    epubHyphenator(const epubHyphenator&) = delete;
    epubHyphenator& operator=(const epubHyphenator&) = delete;

private:
    epubHyphenator();
    ~epubHyphenator();

    struct Language {
        // Out of line, where the patterns' class is complete: made and destroyed here, the pointer's destructor
        // would need it.
        Language(const char* code);
        ~Language();
        const char* code;
        std::once_flag loaded;
        std::unique_ptr<localizedHyphenator> patterns;
    };
    // The language's patterns, loaded on first use.
    const localizedHyphenator& patterns(Language& language) const;

    // "ru" and "en"; mutable for loading on first use.
    mutable Language m_languages[2] { "ru", "en" };
};

} // namespace lumentra
