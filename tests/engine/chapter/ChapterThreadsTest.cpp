/*
 * Checks that chapters can be parsed on several threads at once with the same result as on one.
 * Six chapters are written and each is parsed alone to get its expected summary; then four threads
 * parse all of them five times over and count the summaries that differ.
 */
#include "engine/chapter/epubImage.h"
#include "engine/chapter/epubXMLParser.h"
#include "foundation/Text.h"

#include "ChapterTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace lumentra {
namespace {

// What a chapter reads as, in one string.
std::string summaryOf(const epubXMLParser& chapter)
{
    std::string summary = chapter.text() ? fnd::toUtf8(*chapter.text()) : "<none>";
    for (const auto& [id, position] : chapter.anchors()) summary += "|" + id + "@" + std::to_string(position);
    for (const auto& [range, target] : chapter.footnotes()) summary += "|" + target;
    for (const auto& image : chapter.images()) summary += "|" + std::to_string(image->size().width);
    return summary;
}

TEST(ChapterThreads, ChaptersParsedAtOnceReadAsAloneOnOneThread)
{
    test::BookFolder book;
    book.write("OEBPS/p.png", test::pngHeader(30, 40));
    std::vector<std::string> paths;
    for (int i = 0; i < 6; ++i) {
        // The chapters mix known references, undefined names, links and a picture, so that each
        // parse goes through entity handling, anchors, footnotes and image measuring.
        std::string body = "<body><h1 id=\"h" + std::to_string(i) + "\">Chapter&nbsp;" + std::to_string(i) + "</h1>";
        for (int p = 0; p < 40; ++p)
            body += "<p>AT&amp;T &mdash; &unknown" + std::to_string(p % 5) + "; <a href=\"#h" + std::to_string(i)
                + "\">up</a> <img src=\"p.png\"/></p>\n";
        paths.push_back(book.chapter("OEBPS/c" + std::to_string(i) + ".xhtml", body + "</body>"));
    }
    std::vector<std::string> expected;
    for (const auto& path : paths)
        expected.push_back(summaryOf(*epubXMLParser::createUnstyled(path, gfx::Size(600, 800), 16)));

    // Atomic because all threads may add to it; the threads only count, and the check is made once
    // after they end.
    std::atomic<int> wrong { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                for (size_t i = 0; i < paths.size(); ++i) {
                    // Each thread starts at a different chapter and wraps round: thread 3 at i = 4
                    // takes (4 + 3) % 6 = 1. Different files are thus likely to be in work
                    // together, and each thread still covers all six.
                    size_t n = (i + t) % paths.size();
                    auto chapter = epubXMLParser::createUnstyled(paths[n], gfx::Size(600, 800), 16);
                    if (summaryOf(*chapter) != expected[n]) ++wrong;
                }
            }
        });
    }
    // The threads use the locals by reference, so they have to end before the count is read and
    // the locals go away.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
} // namespace lumentra
