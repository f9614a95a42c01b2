/*
 * Checks the text helpers: conversion between UTF-8 and UTF-16, character classes, path functions,
 * and splitting, trimming, case, percent escapes and formatting. Most checks are tables or single
 * calls with fixed answers; the character classes are instead compared with ICU over all UTF-16
 * units.
 */
#include "foundation/Text.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

using namespace lumentra::fnd;

TEST(Utf16Conversion, RoundTripsAndReplacesIllFormedInput)
{
    // Each ill-formed byte becomes its own U+FFFD: the two bytes of the truncated sequence give
    // two, the encoded surrogate three. The literal with the bare lead byte is split in two
    // because A is a hex digit and would be read as part of the escape.
    struct Row {
        std::string utf8;
        std::u16string utf16;
    } rows[] = {
        { "", u"" }, { "abc", u"abc" }, { "Война и мир", u"Война и мир" }, { "\xF0\x9F\x98\x80", u"\U0001F600" },
        { "a\xFFz", u"a\uFFFDz" }, // stray byte
        { "\xE2\x82", u"\uFFFD\uFFFD" }, // truncated sequence
        { "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD" }, // encoded surrogate
        { "\xC2\x80\xDF\xBF", u"\u0080\u07FF" }, // the ends of the two-byte range
        { "\xC0\x80\xC1\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD" }, // overlong two-byte forms
        { "\xD0" "A\xD0", u"\uFFFDA\uFFFD" }, // a lead byte without its continuation
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.utf8);
        EXPECT_EQ(toUtf16(r.utf8), r.utf16);
    }
    EXPECT_EQ(toUtf8(u"x\xD800y"), "x\xEF\xBF\xBDy"); // lone surrogate
    EXPECT_EQ(toUtf8(u"Война \U0001F600"), "Война \xF0\x9F\x98\x80");
}

TEST(CharacterSets, WhiteSpaceAndNewlinesAreUnicodesWhiteSpace)
{
    // Every UTF-16 unit: the two sets are disjoint and together make White_Space; a no-break space is white
    // space, a zero-width space is not.
    for (uint32_t u = 0; u <= 0xFFFF; ++u) {
        const char16_t c = char16_t(u);
        SCOPED_TRACE(u);
        ASSERT_FALSE(isWhitespace(c) && isNewline(c));
        ASSERT_EQ(isWhitespaceOrNewline(c), bool(u_isUWhiteSpace(UChar32(u))));
        // Newlines are the white space that is neither a space separator nor a tab. The tab has to
        // be named because its category is control, like that of the line feed.
        ASSERT_EQ(
            isNewline(c), u_charType(UChar32(u)) != U_SPACE_SEPARATOR && u_isUWhiteSpace(UChar32(u)) && c != u'\t');
    }
    EXPECT_TRUE(isWhitespace(u'\u00A0'));
    EXPECT_FALSE(isWhitespaceOrNewline(u'\u200B'));
}

TEST(PathFunctions, FollowThePlatformRules)
{
    EXPECT_EQ(lastPathComponent("/a/b/c.epub"), "c.epub");
    EXPECT_EQ(lastPathComponent("/a/b/"), "b");
    EXPECT_EQ(lastPathComponent("c"), "c");
    EXPECT_EQ(deletingLastPathComponent("/a/b/c.epub"), "/a/b");
    EXPECT_EQ(deletingLastPathComponent("/a"), "/");
    EXPECT_EQ(deletingLastPathComponent("a"), "");
    EXPECT_EQ(appendingPathComponent("/a/", "b"), "/a/b");
    EXPECT_EQ(appendingPathComponent("", "b"), "b");
    EXPECT_EQ(pathExtension("/a/b.tar.gz"), "gz");
    EXPECT_EQ(pathExtension("/a.b/c"), "");
    EXPECT_EQ(pathExtension(".hidden"), "");
    EXPECT_EQ(deletingPathExtension("/a/b.epub"), "/a/b");
    EXPECT_EQ(deletingPathExtension("/a.b/c"), "/a.b/c");
    EXPECT_EQ(standardizePath("/a/./b/../c"), "/a/c");
    EXPECT_EQ(standardizePath("/../x"), "/x");
    EXPECT_TRUE(isPathInside("/book/OEBPS/x.html", "/book"));
    // The path is resolved before it is compared: this one becomes /etc/passwd. The next row shows
    // that a match must end at a component boundary, not merely share the leading characters.
    EXPECT_FALSE(isPathInside("/book/../etc/passwd", "/book"));
    EXPECT_FALSE(isPathInside("/bookish/x", "/book"));
    for (std::string_view name : { "book.epub", ".hidden", "..book" }) EXPECT_TRUE(isSinglePathComponent(name)) << name;
    for (std::string_view name : { "", ".", "..", "a/b", "/" }) EXPECT_FALSE(isSinglePathComponent(name)) << name;
    // The length is given so that the view includes the zero byte and what follows; from a plain
    // literal it would be just "a".
    EXPECT_FALSE(isSinglePathComponent(std::string_view("a\0b", 3)));
}

TEST(TextHelpers, SplitTrimCasePercent)
{
    EXPECT_EQ(split("a,,b", ","), (std::vector<std::string> { "a", "", "b" }));
    EXPECT_EQ(split("", ","), (std::vector<std::string> { "" }));
    EXPECT_EQ(trimWhitespace(u"\u00A0 x y\n"), u"x y");
    EXPECT_EQ(toLower(u"ВОЙНА"), u"война");
    EXPECT_EQ(toUpper("straße"), "STRASSE");
    // An escape without two hex digits stays as written, whether cut short at the end or malformed
    // as in %zz, and decoding goes on after it.
    EXPECT_EQ(percentDecode("My%20Book%2"), "My Book%2");
    EXPECT_EQ(percentDecode("%zz%41"), "%zzA");
    // The second argument lists characters to leave alone, here the slash; the last letter is
    // encoded byte by byte from its UTF-8 form, C4 8D.
    EXPECT_EQ(percentEncode("a b/č", "/"), "a%20b/%C4%8D");
    EXPECT_EQ(format("%d-%s", 7, "x"), "7-x");
    EXPECT_EQ(format("%s", std::string(1000, 'q').c_str()).size(), 1000u);
}
