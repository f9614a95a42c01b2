/*
 * The tests compare the faces that the font table opens with the ones the fc-match command reports
 * on the same machine, so the expected files follow whatever is installed. A name goes through the
 * table to a family and style and then to a face file; where the family is absent, the table's
 * fallback face is expected and the font still carries the name it was asked for. Further tests
 * cover metrics, font creation from several threads, and the reading of paragraph settings with
 * their defaults.
 */
#include "text/Font.h"
#include "text/FontTable.h"
#include "text/ParagraphStyle.h"

#include <cmath>
#include <gtest/gtest.h>
#include <thread>

#include "foundation/Log.h"
#include "foundation/Text.h"
#include "support/TestSupport.h"

using namespace lumentra;
using namespace lumentra::txt;

namespace {

// fontconfig's own answer for a family, weight and slant: the family list of the match and its file.
struct Match {
    // One face may be known under several family names, so a caller has to search the whole list.
    std::vector<std::string> families;
    std::string file;
};

// Builds a fontconfig pattern from the entry, for example "DejaVu Sans:weight=200:slant=0" for its
// bold face, and has fc-match print the families on one line and the file on the next. fc-match
// names its nearest face even for a family that is not installed, so a result alone does not prove
// that the family exists. If the output has fewer than two lines, the Match stays empty.
Match fcMatch(const FontTable::Entry& e)
{
    std::string pattern = fnd::format("%s:weight=%d:slant=%d", e.family.c_str(), e.bold ? 200 : 80, e.italic ? 100 : 0);
    std::string out;
    // The doubled backslash leaves the two characters \n for fc-match, which turns them into the
    // line break that the split below relies on.
    EXPECT_EQ(test::run("fc-match -f '%{family}\\n%{file}' " + test::shellQuote(pattern), &out), 0);
    auto lines = fnd::split(out, "\n");
    Match m;
    if (lines.size() >= 2) {
        m.families = fnd::split(lines[0], ",");
        m.file = lines[1];
    }
    return m;
}

} // namespace

TEST(FontTable, EveryNameOfTheFamilyListOpensTheFaceFontconfigReports)
{
    const FontTable& table = FontTable::shared();
    const char* familyList[] = { "CharterC", "ArialMT", "Arial-BoldMT", "Arial-ItalicMT", "Arial-BoldItalicMT",
        "Cochin", "Cochin-Bold", "Cochin-Italic", "Cochin-BoldItalic", "TimesNewRomanPSMT", "TimesNewRomanPS-BoldMT",
        "TimesNewRomanPS-ItalicMT", "TimesNewRomanPS-BoldItalicMT", "Verdana", "Verdana-Bold", "Verdana-Italic",
        "Verdana-BoldItalic", "CourierNewPSMT", "CourierNewPS-BoldMT", "CourierNewPS-ItalicMT",
        "CourierNewPS-BoldItalicMT", "Georgia", "Georgia-Bold", "Georgia-Italic", "Georgia-BoldItalic", "GillSans",
        "GillSans-Bold", "GillSans-Italic", "GillSans-BoldItalic", "Helvetica", "Helvetica-Bold", "Helvetica-Oblique",
        "Helvetica-BoldOblique", "HelveticaNeue", "HelveticaNeue-Bold", "HelveticaNeue-Italic",
        "HelveticaNeue-BoldItalic", "HoeflerText-Regular", "HoeflerText-Black", "HoeflerText-Italic",
        "HoeflerText-BlackItalic", "TrebuchetMS", "TrebuchetMS-Bold", "TrebuchetMS-Italic", "Trebuchet-BoldItalic",
        "BodoniPosterC" };
    // Together with the lookup of each name below, the equal count shows that the table holds no
    // name beyond this list.
    EXPECT_EQ(table.names().size(), std::size(familyList));
    std::string fallbackFile = fcMatch(table.fallbackEntry()).file;
    for (const char* name : familyList) {
        SCOPED_TRACE(name);
        std::optional<FontTable::Entry> entry = table.entry(name);
        ASSERT_TRUE(entry.has_value());
        Match m = fcMatch(*entry);
        FontRef font = Font::create(name, 16);
        EXPECT_EQ(font->name(), name);
        EXPECT_EQ(font->size(), 16);
        // The match counts only if the entry's own family is among the names returned. Otherwise
        // fc-match has substituted some other face, and the font is expected to use the table's
        // fallback file and to report itself as a fallback.
        bool installed = std::find(m.families.begin(), m.families.end(), entry->family) != m.families.end();
        EXPECT_EQ(font->faceFile(), installed ? m.file : fallbackFile);
        EXPECT_EQ(font->isFallback(), !installed);
    }
    // The design's own pairs, which other parts of the system rely on.
    EXPECT_EQ(table.entry("CharterC")->family, "Charis SIL");
    EXPECT_EQ(table.entry("ArialMT")->family, "Liberation Sans");
    EXPECT_EQ(table.entry("Helvetica")->family, "Liberation Sans");
    EXPECT_EQ(table.entry("TimesNewRomanPSMT")->family, "Liberation Serif");
    EXPECT_EQ(table.entry("Verdana")->family, "DejaVu Sans");
}

TEST(FontTable, UnknownNamesAndMissingFacesGetTheFallback)
{
    // Logging stays off while the lookups below miss, and the last line of the test sets the level
    // to Info.
    fnd::setLogLevel(fnd::LogLevel::Off);
    test::TempDir dir;
    test::writeFile(dir.file("FontTable.plist"), R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>fallback</key><dict><key>family</key><string>Liberation Mono</string></dict>
  <key>faces</key><dict>
    <key>Gone</key><dict><key>family</key><string>No Such Family Anywhere</string></dict>
    <key>Sans</key><dict><key>family</key><string>DejaVu Sans</string><key>bold</key><true/></dict>
  </dict>
</dict></plist>)");
    FontTable table(dir.file("FontTable.plist"));
    std::string monoFile = fcMatch({ "Liberation Mono" }).file;
    // "Gone" has an entry whose family is not installed, while "NotInTheTable" and the empty name
    // have no entry at all; these three must end in the same fallback file. "Sans" opens its own
    // face, which shows that the fallback does not replace good entries.
    struct Row {
        const char* name;
        bool fallback;
    } rows[] = { { "Gone", true }, { "NotInTheTable", true }, { "", true }, { "Sans", false } };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        FontRef font = table.createFont(r.name, 10);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->name(), r.name);
        EXPECT_EQ(font->isFallback(), r.fallback);
        if (r.fallback) {
            EXPECT_EQ(font->faceFile(), monoFile);
        }
    }
    EXPECT_EQ(table.createFont("Sans", 10)->faceFile(), fcMatch({ "DejaVu Sans", true }).file);

    // This path was never written. The table is then empty but must still create fonts, from
    // DejaVu Sans and not from the Liberation Mono that the other file names.
    FontTable missing(dir.file("NoTable.plist"));
    EXPECT_TRUE(missing.names().empty());
    FontRef f = missing.createFont("ArialMT", 12);
    EXPECT_TRUE(f->isFallback());
    EXPECT_EQ(f->familyName(), "DejaVu Sans");
    fnd::setLogLevel(fnd::LogLevel::Info);
}

TEST(Font, MetricsScaleWithTheSizeAndOddSizesAreSane)
{
    FontRef small = Font::create("TimesNewRomanPSMT", 10);
    // A resized font keeps its name and face file, so its metrics can be compared with the small
    // one's: twice the size gives twice the ascent and descent.
    FontRef big = small->withSize(20);
    EXPECT_EQ(big->name(), "TimesNewRomanPSMT");
    EXPECT_EQ(big->faceFile(), small->faceFile());
    EXPECT_GT(small->ascent(), 0);
    EXPECT_GT(small->descent(), 0);
    EXPECT_GT(small->capHeight(), small->xHeight());
    EXPECT_LT(small->capHeight(), small->ascent());
    EXPECT_NEAR(big->ascent(), 2 * small->ascent(), 0.01);
    EXPECT_NEAR(big->descent(), 2 * small->descent(), 0.01);
    // The position is measured upward from the baseline, so an underline below the text is
    // negative.
    EXPECT_LT(small->underlinePosition(), 0);
    EXPECT_GT(small->underlineThickness(), 0);
    // Zero, negative and NaN sizes are replaced by 12 and do not reach the metrics.
    for (double bad : { 0.0, -5.0, std::nan("") }) EXPECT_EQ(Font::create("ArialMT", bad)->size(), 12);
    // The pointers are dereferenced so that values are compared, not object identity. In the next
    // check both names lead to Liberation Sans, so the name alone must make the fonts unequal.
    EXPECT_EQ(*Font::create("ArialMT", 16.5), *Font::create("ArialMT", 16.5));
    EXPECT_FALSE(*Font::create("ArialMT", 16.5) == *Font::create("Helvetica", 16.5)); // the name counts
}

TEST(Font, IsSafeToCreateAndShareBetweenThreads)
{
    FontRef shared = Font::create("Georgia", 14);
    std::vector<std::thread> threads;
    std::vector<double> ascents(4);
    const char* names[] = { "Georgia", "ArialMT", "CharterC", "NoSuchFont" };
    // Each thread writes only its own element of ascents, which is sized beforehand, so the
    // results need no lock. All four resize the one shared font while they create others of sizes
    // 8 to 57, and "NoSuchFont" takes the fallback path at the same time.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                FontRef f = Font::create(names[t], 8 + i);
                ascents[t] += f->ascent() + shared->withSize(8 + i)->descent();
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (double a : ascents) EXPECT_GT(a, 0);
}

TEST(ParagraphStyle, ReadsSettingsBackByThePlatformSpecifierNumbers)
{
    using S = ParagraphStyleSpecifier;
    // Stored files (marks) keep these numbers.
    EXPECT_EQ(static_cast<int>(S::Alignment), 0);
    EXPECT_EQ(static_cast<int>(S::FirstLineHeadIndent), 1);
    EXPECT_EQ(static_cast<int>(S::HeadIndent), 2);
    EXPECT_EQ(static_cast<int>(S::TailIndent), 3);
    EXPECT_EQ(static_cast<int>(S::LineBreakMode), 6);
    EXPECT_EQ(static_cast<int>(S::LineSpacing), 10);
    EXPECT_EQ(static_cast<int>(S::ParagraphSpacing), 11);
    EXPECT_EQ(static_cast<int>(S::ParagraphSpacingBefore), 12);

    ParagraphStyleRef style = ParagraphStyle::create({ { S::Alignment, 3 }, { S::FirstLineHeadIndent, 20 },
        { S::ParagraphSpacing, 6.5 }, { S::ParagraphSpacingBefore, 0 }, { S::HeadIndent, 4 }, { S::TailIndent, 8 } });
    // Six settings are kept although one has the value 0: an explicit zero is stored like any
    // other value.
    ASSERT_EQ(style->settings().size(), 6u);
    EXPECT_EQ(style->settings()[2].specifier, S::ParagraphSpacing); // kept in the order given
    EXPECT_EQ(style->alignment(), TextAlignment::Justified);
    EXPECT_EQ(style->value(S::FirstLineHeadIndent), 20);
    EXPECT_EQ(style->value(S::ParagraphSpacing), 6.5);
    EXPECT_EQ(style->value(S::TailIndent), 8);
    // A setting that was not given also reads as 0, so only contains() tells it from an explicit
    // zero.
    EXPECT_FALSE(style->contains(S::LineSpacing));
    EXPECT_EQ(style->value(S::LineSpacing), 0);

    ParagraphStyle empty;
    // Without a setting, the alignment is Natural, while the numeric values, even for an unknown
    // specifier such as 99, read as 0.
    EXPECT_EQ(empty.alignment(), TextAlignment::Natural);
    EXPECT_EQ(empty.value(S::HeadIndent), 0);
    EXPECT_EQ(empty.value(static_cast<S>(99)), 0);

    // Three settings go in and two remain: the second Alignment replaces the first, so 2.9 has no
    // effect on the result.
    ParagraphStyle bytes({ { S::Alignment, 2.9 }, { S::Alignment, 1 }, { S::LineBreakMode, 4 } });
    EXPECT_EQ(bytes.settings().size(), 2u);
    EXPECT_EQ(bytes.alignment(), TextAlignment::Right); // the later setting wins
    // Equal when every value reads back the same, whatever the order or an explicit default.
    EXPECT_EQ(ParagraphStyle({ { S::HeadIndent, 1 }, { S::TailIndent, 2 } }),
        ParagraphStyle({ { S::TailIndent, 2 }, { S::HeadIndent, 1 }, { S::LineSpacing, 0 } }));
    EXPECT_FALSE(ParagraphStyle({ { S::HeadIndent, 1 } }) == ParagraphStyle({ { S::HeadIndent, 2 } }));
}
