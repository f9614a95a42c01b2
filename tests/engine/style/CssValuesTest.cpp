// Lengths, numbers and colours as the cascade reads them from a book.
#include <cmath>

#include <gtest/gtest.h>

#include "StyleTestSupport.h"
#include "engine/css/CSSColorTable.h"
#include "engine/css/CSSNumber.h"
#include "engine/css/epubCSSParser.h"
#include "engine/css/epubPPIConvertor.h"
#include "foundation/DeviceProfile.h"

namespace lumentra {
namespace {

TEST(CSSNumberScan, ReadsDecimalsOnly)
{
    // An empty optional means that no number was read. Scanning stops at the first character that
    // cannot continue the number: "1.5em" gives 1.5, "0x1A" gives 0, and "1e" gives 1 because an
    // exponent needs digits. A value too large for a double is refused, while one too small
    // becomes 0.
    struct Row {
        const char* text;
        std::optional<double> number;
    } rows[] = {
        { "12", 12 },
        { "  7pt", 7 },
        { "-.5em", -0.5 },
        { "+3", 3 },
        { "1.5em", 1.5 },
        { "2e2", 200 },
        { "1E+2px", 100 },
        { "1e", 1 },
        { "1e-", 1 },
        { "0x1A", 0 },
        { "5.", 5 },
        { "1e-400", 0 },
        { "", std::nullopt },
        { ".", std::nullopt },
        { "-", std::nullopt },
        { "+-1", std::nullopt },
        { "em", std::nullopt },
        { "inf", std::nullopt },
        { "INFINITY", std::nullopt },
        { "nan", std::nullopt },
        { "-inf", std::nullopt },
        { "1e400", std::nullopt },
        { "1e99999999999999999999", std::nullopt },
        { "large", std::nullopt },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(scanCSSNumber(row.text), row.number);
    }
}

TEST(CSSLength, UnitsOfTheBaseSizePointsAndPixels)
{
    // The px rows count on the phone's 72/163 of a point per pixel, so the profile is set and the
    // convertor prepared before any row is read.
    fnd::setDeviceProfile(fnd::DeviceProfile::phone());
    epubPPIConvertor::prepare();
    // With a base size of 16, "1.5em", "1.5rem" and "150%" all give 24, and a bare "12" is taken
    // as points. A unit without a number computes with -1, so "%" gives -1 / 100 * 16 = -0.16;
    // "em" is the exception. Results are held within 100000 either way, which is where "1e10em"
    // and "-1e30" end up.
    struct Row {
        const char* value;
        float points;
    } rows[] = {
        { "1.5em", 24 },
        { "150%", 24 },
        { "12pt", 12 },
        { "163px", 72 },
        { "auto", 0 },
        { "12", 12 },
        { "-2em", -32 },
        { "\"2em\"", 32 },
        { "0", 0 },
        { "1.5rem", 24 },
        // No number: the parent size, except where a unit was found ("em" reads 0, the others -1).
        { "large", 16 },
        { "", 16 },
        { "\"", 16 },
        { "em", 0 },
        { "%", -0.16f },
        { "pt", -1 },
        { "px", -1 * 72.0f / 163 },
        { "x-large", 16 },
        // Never anything but a finite decimal length.
        { "inf", 16 },
        { "nan", 16 },
        { "infpt", -1 },
        { "1e999pt", -1 },
        { "1e-999pt", 0 },
        { "0x20", 0 },
        { "1e10em", 100000 },
        { "-1e30", -100000 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        // The second argument is the parent size that relative units multiply and that a value
        // without number or unit returns.
        const float points = epubCSSParser::sizeWithString(row.value, 16);
        EXPECT_TRUE(std::isfinite(points));
        // The tolerance absorbs float rounding in the px and percent rows.
        EXPECT_NEAR(points, row.points, 1e-4);
    }
}

TEST(CSSColor, NamesExactlyAndSixHexDigits)
{
    // A table of its own makes the count after the loop independent of colours read elsewhere in
    // the process.
    CSSColorTable table;
    // Names match only in lower case, whereas hex digits may be in either case. A hex value needs
    // exactly six digits, each pair divided by 255: in "#0080FF" the middle pair is 128, giving
    // 128 / 255.
    struct Row {
        const char* value;
        std::optional<gfx::Color> color;
    } rows[] = {
        { "black", gfx::Color(0, 0, 0) },
        { "white", gfx::Color(1, 1, 1) },
        { "gray", gfx::Color(0.5, 0.5, 0.5) },
        { "red", gfx::Color(1, 0, 0) },
        { "green", gfx::Color(0, 1, 0) },
        { "blue", gfx::Color(0, 0, 1) },
        { "cyan", gfx::Color(0, 1, 1) },
        { "yellow", gfx::Color(1, 1, 0) },
        { "magenta", gfx::Color(1, 0, 1) },
        { "orange", gfx::Color(1, 0.5, 0) },
        { "purple", gfx::Color(0.5, 0, 0.5) },
        { "brown", gfx::Color(0.6, 0.4, 0.2) },
        { "#ff0000", gfx::Color(1, 0, 0) },
        { "#0080FF", gfx::Color(0, 128 / 255.0, 1) },
        { "#102030", gfx::Color(16 / 255.0, 32 / 255.0, 48 / 255.0) },
        { "Red", std::nullopt },
        { "#FF000", std::nullopt },
        { "#f00", std::nullopt },
        { "#ff00zz", std::nullopt },
        { "#-1-2-3", std::nullopt },
        { "# ff000", std::nullopt },
        { "#ff00000", std::nullopt },
        { "rgb(255,0,0)", std::nullopt },
        { "lightgray", std::nullopt },
        { "", std::nullopt },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(table.colorWithString(row.value), row.color);
    }
    // Hexadecimal values read are remembered under their text; the others are not.
    const auto colors = table.colors();
    // The twelve names plus the three valid hex values of the rows make 15. "red" and "#ff0000"
    // are the same colour but separate keys.
    EXPECT_EQ(colors.size(), 15u);
    EXPECT_EQ(colors.count("#ff0000"), 1u);
    EXPECT_EQ(colors.count("#ff00zz"), 0u);
}

TEST(CSSColor, TheTableStopsGrowingAtItsBoundAndStillReadsValues)
{
    // The argument bounds the hex values added, not the built-in names: twelve names and two
    // additions give the 14 checked below. The third value is read twice to show that it is right
    // each time although it is never stored.
    CSSColorTable table(2);
    EXPECT_EQ(table.colorWithString("#000001"), gfx::Color(0, 0, 1 / 255.0));
    EXPECT_EQ(table.colorWithString("#000002"), gfx::Color(0, 0, 2 / 255.0));
    EXPECT_EQ(table.colorWithString("#000003"), gfx::Color(0, 0, 3 / 255.0));
    EXPECT_EQ(table.colorWithString("#000003"), gfx::Color(0, 0, 3 / 255.0));
    EXPECT_EQ(table.colors().size(), 14u);
    EXPECT_EQ(table.colors().count("#000003"), 0u);
    // The process's table is the one the cascade reads.
    EXPECT_EQ(epubCSSParser::colorWithString("#00ff00"), gfx::Color(0, 1, 0));
    // This table is shared by the process and may hold other values, so only the key just read is
    // checked, not the size.
    EXPECT_EQ(epubCSSParser::colors().count("#00ff00"), 1u);
}

} // namespace
} // namespace lumentra
