// lumentra-tool search on real books agrees with an independent search (tests/peers/search_peer.py) over the
// chapter texts of `lumentra-tool inspect --text`: the same hits, places, excerpts, "..." and underlines, for a
// first run of 101 or 100 hits and, continued from each last hit on the same layout, until nothing is left.
#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace lumentra {
namespace {

struct PeerCase {
    const char* book;
    const char* text;
    int limit;
    bool continues;
};

class SearchPeerTest : public ::testing::TestWithParam<PeerCase> { };

TEST_P(SearchPeerTest, AgreesWithThePeer)
{
    LUMENTRA_REQUIRE_CORPUS();
    const PeerCase& c = GetParam();
    const std::string book = test::corpusDir() + "/epub/" + c.book;
    test::TempDir home;
    const std::string command = "/usr/bin/python3 "
        + test::shellQuote(test::sourceDir() + "/tests/peers/search_peer.py") + " "
        + test::shellQuote(test::lumentraTool()) + " " + test::shellQuote(book) + " " + test::shellQuote(home.path())
        + " " + test::shellQuote(c.text) + " " + std::to_string(c.limit) + (c.continues ? " --continue" : "") + " 2>&1";
    std::string output;
    EXPECT_EQ(test::run(command, &output), 0) << output;
    EXPECT_EQ(output.rfind("hits ", 0), 0u) << output;
}

INSTANTIATE_TEST_SUITE_P(Corpus, SearchPeerTest,
    ::testing::Values(PeerCase { "war-and-peace-1.epub", "Наташа", 101, true },
        PeerCase { "war-and-peace-1.epub", "НАТАША", 101, false }, PeerCase { "war-and-peace-1.epub", "и", 101, false },
        PeerCase { "war-and-peace-1.epub", "и", 100, false }, PeerCase { "moby-dick-epub2.epub", "whale", 101, true },
        PeerCase { "moby-dick-epub2.epub", "whale", 100, false }, PeerCase { "wasteland.epub", "the", 101, true }));

} // namespace
} // namespace lumentra
