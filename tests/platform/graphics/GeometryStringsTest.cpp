// The text forms of sizes and rectangles that property lists (the atlases' frame tables) hold.
#include "graphics/GeometryStrings.h"

#include <gtest/gtest.h>

using namespace lumentra::gfx;

// The reader takes loose spacing, signs and exponents, but the whole text must match: a missing
// brace, a missing number or a trailing character gives up the whole rectangle, not just the bad
// part.
TEST(GeometryStrings, RectanglesReadAndWrite)
{
    const struct {
        const char* text;
        Rect rect;
    } cases[] = {
        { "{{0, 0}, {320, 480}}", { 0, 0, 320, 480 } },
        { "{{1.5,-2},{3e2, 0.25}}", { 1.5, -2, 300, 0.25 } },
        { "  { { 4 , 5 } , { 6 , 7 } }  ", { 4, 5, 6, 7 } },
        // Not of the form: the zero rectangle.
        { "", {} },
        { "{{1, 2}, {3}}", {} },
        { "{{1, 2}, {3, 4}", {} },
        { "{{1, 2}, {3, 4}}x", {} },
        { "{{1, 2}, {3, four}}", {} },
        { "{1, 2, 3, 4}", {} },
        { "{{1, 2}} {{3, 4}}", {} },
    };
    for (const auto& c : cases) EXPECT_EQ(rectFromString(c.text), c.rect) << '"' << c.text << '"';
    // Writing and reading back must give an equal rectangle. 0.001 has no exact binary form, so
    // the text needs enough digits to restore it.
    for (const Rect& r : { Rect(0, 0, 320, 480), Rect(1.5, -2, 300, 0.25), Rect(-0.125, 1e-3, 2048, 1536) })
        EXPECT_EQ(rectFromString(stringFromRect(r)), r) << stringFromRect(r);
    // Whole numbers are written without a decimal point.
    EXPECT_EQ(stringFromRect({ 1.5, 0, 320, 480 }), "{{1.5, 0}, {320, 480}}");
}

TEST(GeometryStrings, SizesReadAndWrite)
{
    // The last four rows are malformed: one number, no braces, a doubled pair of braces, and no
    // closing brace. They all read as a default Size.
    const struct {
        const char* text;
        Size size;
    } cases[] = {
        { "{512, 256}", { 512, 256 } },
        { "{ 1024 ,2048 }", { 1024, 2048 } },
        { "{-1, 0.5}", { -1, 0.5 } },
        { "{512}", {} },
        { "512, 256", {} },
        { "{{512, 256}}", {} },
        { "{512, 256", {} },
    };
    for (const auto& c : cases) EXPECT_EQ(sizeFromString(c.text), c.size) << '"' << c.text << '"';
    EXPECT_EQ(stringFromSize({ 1024, 0.5 }), "{1024, 0.5}");
    EXPECT_EQ(sizeFromString(stringFromSize({ 3.25, 7 })), Size(3.25, 7));
}
