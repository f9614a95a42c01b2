// The four layout strategies against an independent single-precision reference (tests/peers/grid_layout.py):
// thousands of random item sizes, spacings, insets, centrings, bounds and counts agree on the content size,
// origins, the position at points (in slots, in gaps, in insets, past the last item) and the ranges.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "library/grid/GVGridViewLayoutStrategyFactory.h"
#include "support/TestSupport.h"

using namespace lumentra;
using namespace lumentra::library;

namespace {

// Hexadecimal floating point writes the value exactly, so the reference computes from the same
// bits. Rounded decimals could move a point across a slot's edge.
std::string hex(float value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%a", double(value));
    return buffer;
}

// One layout and the questions put to it. The positions ask for origins, the points for the item
// under them, the offsets for the range in view. The expected answers are not kept here, as they
// come from the reference.
struct Case {
    int type;
    GridSize item;
    int spacing;
    GridInsets insets;
    bool centred;
    GridRect bounds;
    int count;
    std::vector<int> positions;
    std::vector<GridPoint> points;
    std::vector<GridPoint> offsets;
};

float uniform(std::mt19937& rng, float low, float high)
{
    return std::uniform_real_distribution<float>(low, high)(rng);
}

// Every draw advances the shared generator, so adding, removing or reordering one changes all the
// cases after it.
Case randomCase(std::mt19937& rng)
{
    Case c;
    c.type = int(rng() % 4);
    // Now and then a zero item size, and zero spacing with it.
    const bool zero = rng() % 25 == 0;
    c.item = zero ? GridSize { 0, 0 } : GridSize { uniform(rng, 20, 220), uniform(rng, 20, 260) };
    // Spacing runs from 0 to 30. The second draw is made only for a zero item size, about half of
    // which then get no spacing either.
    c.spacing = zero && rng() % 2 ? 0 : int(rng() % 31);
    c.insets = { uniform(rng, 0, 20), uniform(rng, 0, 20), uniform(rng, 0, 20), uniform(rng, 0, 20) };
    if (rng() % 3 == 0) c.insets = { 5, 5, 5, 5 };
    c.centred = rng() % 2;
    const bool pad = rng() % 2;
    c.bounds = { 0, 0, pad ? (rng() % 2 ? 768.0f : 1024.0f) : uniform(rng, 60, 500),
        pad ? (rng() % 2 ? 1024.0f : 704.0f) : uniform(rng, 60, 460) };
    // Applied last, so that a zero width can also replace one of the fixed widths.
    if (rng() % 40 == 0) c.bounds.width = 0;
    c.count = int(rng() % 120);
    // This strategy only helps to aim the questions near the content and the items. Its answers
    // are not used as expected values.
    auto strategy = GVGridViewLayoutStrategyFactory::strategyFromType(c.type);
    strategy->setupItemSize(c.item, c.spacing, c.insets, c.centred);
    strategy->rebaseWithItemCount(c.count, c.bounds);
    const GridSize content = strategy->contentSize();
    // Includes the positions just outside the range on both sides: with 5 items, -1 and 5 around 0
    // and 4. With no items the list is -1 and four zeros, and the test on the count avoids a
    // modulo by zero.
    c.positions = { -1, 0, c.count > 0 ? int(rng() % unsigned(c.count)) : 0, std::max(0, c.count - 1), c.count };
    for (int i = 0; i < 8; ++i)
        c.points.push_back({ uniform(rng, -20, std::max(1.0f, content.width) + 20),
            uniform(rng, -20, std::max(1.0f, content.height) + 20) });
    // An item's middle, its top-left corner, just past its slot (the gap), and the first slot's inset.
    if (c.count > 0) {
        const GridPoint o = strategy->originForItemAtPosition(int(rng() % unsigned(c.count)));
        c.points.push_back({ o.x + c.item.width / 2, o.y + c.item.height / 2 });
        c.points.push_back(o);
        // Half the spacing past the right edge: with a width of 100 and a spacing of 10, 105 from
        // the item's left.
        c.points.push_back({ o.x + c.item.width + float(c.spacing) / 2, o.y + 1 });
    }
    c.points.push_back({ 1, 1 });
    for (int i = 0; i < 3; ++i)
        c.offsets.push_back({ uniform(rng, -50, std::max(1.0f, content.width) + 50),
            uniform(rng, -50, std::max(1.0f, content.height) + 50) });
    c.offsets.push_back({ 0, 0 });
    return c;
}

// Twelve values and then three lists, each opened by a bar, in the order the reference has to read
// them. The origin of the bounds is left out because it is zero in every case.
std::string line(const Case& c)
{
    std::ostringstream out;
    out << c.type << ' ' << hex(c.item.width) << ' ' << hex(c.item.height) << ' ' << c.spacing << ' '
        << hex(c.insets.top) << ' ' << hex(c.insets.left) << ' ' << hex(c.insets.bottom) << ' ' << hex(c.insets.right)
        << ' ' << (c.centred ? 1 : 0) << ' ' << hex(c.bounds.width) << ' ' << hex(c.bounds.height) << ' ' << c.count
        << " |";
    for (int p : c.positions) out << ' ' << p;
    out << " |";
    for (GridPoint p : c.points) out << ' ' << hex(p.x) << ' ' << hex(p.y);
    out << " |";
    for (GridPoint p : c.offsets) out << ' ' << hex(p.x) << ' ' << hex(p.y);
    return out.str();
}

// strtod reads the hexadecimal form as well as decimals. Text that is no number gives 0.
float parseFloat(const std::string& text)
{
    return float(std::strtod(text.c_str(), nullptr));
}

} // namespace

TEST(GridLayoutPeer, RandomCasesAgreeWithTheReference)
{
    // The fixed seed repeats the same cases on every run, so a failure can be reproduced.
    std::mt19937 rng(20261212);
    std::vector<Case> cases;
    // All cases are drawn first and go out in one file, so Python starts once and not 4000 times.
    for (int i = 0; i < 4000; ++i) cases.push_back(randomCase(rng));
    std::string input;
    for (const Case& c : cases) input += line(c) + "\n";
    test::TempDir dir;
    test::writeFile(dir.file("cases.txt"), input);
    std::string output;
    ASSERT_EQ(test::run("/usr/bin/python3 " + test::shellQuote(test::sourceDir() + "/tests/peers/grid_layout.py") + " "
                      + test::shellQuote(dir.file("cases.txt")),
                  &output),
        0);
    std::istringstream lines(output);
    // Counted so that agreement cannot come from points that all miss. A case has 9 points without
    // items and 12 with them, so there are at least 36,000 in all.
    int hits = 0, misses = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(line(c));
        std::string text;
        // Answers come one line per case, in the order of the cases. Output that ends early stops
        // the test here.
        ASSERT_TRUE(std::getline(lines, text));
        std::istringstream words(text);
        std::string w, h;
        words >> w >> h;
        auto strategy = GVGridViewLayoutStrategyFactory::strategyFromType(c.type);
        strategy->setupItemSize(c.item, c.spacing, c.insets, c.centred);
        strategy->rebaseWithItemCount(c.count, c.bounds);
        // Compared without a tolerance: both sides calculate in single precision and must agree to
        // the last bit.
        EXPECT_EQ(strategy->contentSize(), (GridSize { parseFloat(w), parseFloat(h) }));
        for (int p : c.positions) {
            words >> w >> h;
            EXPECT_EQ(strategy->originForItemAtPosition(p), (GridPoint { parseFloat(w), parseFloat(h) })) << p;
        }
        for (GridPoint p : c.points) {
            // A negative position stands for a point that hits no item.
            int expected = 0;
            words >> expected;
            EXPECT_EQ(strategy->itemPositionFromLocation(p), expected) << p.x << "," << p.y;
            (expected >= 0 ? hits : misses)++;
        }
        for (GridPoint o : c.offsets) {
            GridRange expected;
            words >> expected.location >> expected.length;
            EXPECT_EQ(strategy->rangeOfPositionsInBoundsFromOffset(o), expected) << o.x << "," << o.y;
        }
        // The first case that disagrees ends the loop, so its trace is not buried under thousands
        // of others.
        if (HasFailure()) break;
    }
    // The points reach items and miss them alike.
    EXPECT_GT(hits, 2000);
    EXPECT_GT(misses, 2000);
}
