#pragma once
// The process-wide hyphenator: English and Russian pattern hyphenation for the line breaker.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lumentra {

class localizedHyphenator;

class epubHyphenator {
public:
    // Words longer than this (in UTF-16 units) get no points.
    static constexpr int maxWordLength = 64;

    // Made on the first call, which loads both pattern files while it holds the class lock: callers on other
    // threads wait until loading is complete. Never destroyed. A pattern file missing from the bundle leaves
    // its language without points.
    static const epubHyphenator& sharedInstance();
    // Loading takes about as long as parsing a large chapter, so the first user can have it done meanwhile:
    // the first call makes `sharedInstance` on a background thread of its own (fnd::Thread); a caller of
    // `sharedInstance` meanwhile waits for it. Later calls, and a failure to start a thread, do nothing; the
    // instance is then made on first use as ever.
    static void loadInBackground();

    // Replaces `hyphenPositions` by the word's hyphenation points in ascending order: p is a break after the
    // first p UTF-16 units, 2 <= p <= maxPosition (the word's length when maxPosition is 0 or beyond it). The
    // word may be in any case; one with a Russian letter takes the Russian patterns. Takes no lock.
    void hyphenateWord(std::u16string_view word, int maxPosition, std::vector<int>& hyphenPositions) const;
    std::vector<int> hyphenateWord(std::u16string_view word, int maxPosition = 0) const;

    epubHyphenator(const epubHyphenator&) = delete;
    epubHyphenator& operator=(const epubHyphenator&) = delete;

private:
    epubHyphenator();
    ~epubHyphenator();
    void prepareLanguage(std::string code);

    // localizedHyphenators: one per language code, "ru" and "en".
    std::vector<std::unique_ptr<localizedHyphenator>> m_localizedHyphenators;
};

} // namespace lumentra
