/*
 * Checks how an InvalidBookException gets its name, key and reason. Made from a key, its reason is
 * what the main bundle's strings table gives in the language set at that moment; made from a fixed
 * text, its reason is that text and its key is empty. The main bundle is shared by the whole
 * process, so the fixture points it at the test bundle before a test and clears the language
 * afterwards.
 */
#include "engine/book/InvalidBookException.h"

#include <gtest/gtest.h>

#include "foundation/Bundle.h"
#include "support/TestSupport.h"

namespace lumentra {
namespace {

class InvalidBookExceptionTest : public ::testing::Test {
protected:
    void SetUp() override { fnd::Bundle::setMainBundlePath(test::bundleDir()); }
    void TearDown() override { fnd::Bundle::main().setLanguage(""); }
};

TEST_F(InvalidBookExceptionTest, TheReasonIsTheLocalizedTextOfTheKey)
{
    const char* keys[] = { InvalidBookKey::UnzipFailed, InvalidBookKey::NoContainerXml, InvalidBookKey::NoOpf,
        InvalidBookKey::NoToc, InvalidBookKey::BadToc, InvalidBookKey::TocReadOrderCheckFail,
        InvalidBookKey::InvalidEpub, InvalidBookKey::TocAnchorMissing };
    for (const char* language : { "en", "ru" }) {
        fnd::Bundle::main().setLanguage(language);
        for (const char* key : keys) {
            SCOPED_TRACE(std::string(language) + " " + key);
            InvalidBookException e = InvalidBookException::withKey(key);
            EXPECT_EQ(e.name(), "Invalid book");
            EXPECT_EQ(e.messageKey(), key);
            // The lookup answers the key itself when the table has no entry, so the comparison on
            // the next line would still pass for a missing string; this one catches it.
            EXPECT_NE(e.reason(), key) << "the strings table lacks the key";
            EXPECT_EQ(e.reason(), fnd::Bundle::main().localizedString(key));
        }
    }
    // One Russian reason is compared with literal UTF-8 bytes, because the loop compares the
    // exception only with the same lookup and would not notice a table answering in the wrong
    // language.
    fnd::Bundle::main().setLanguage("ru");
    EXPECT_EQ(InvalidBookException::withKey(InvalidBookKey::UnzipFailed).reason(),
        "\xD0\x9D\xD0\xB5 \xD1\x83\xD0\xB4\xD0\xB0\xD0\xBB\xD0\xBE\xD1\x81\xD1\x8C \xD1\x80\xD0\xB0\xD1\x81\xD0\xBF"
        "\xD0\xB0\xD0\xBA\xD0\xBE\xD0\xB2\xD0\xB0\xD1\x82\xD1\x8C \xD0\xB0\xD1\x80\xD1\x85\xD0\xB8\xD0\xB2.");
}

TEST_F(InvalidBookExceptionTest, AKeyTheTableLacksIsItsOwnReason)
{
    InvalidBookException e = InvalidBookException::withKey("STRING_NOT_IN_ANY_TABLE");
    EXPECT_EQ(e.reason(), "STRING_NOT_IN_ANY_TABLE");
    InvalidBookException fixed = InvalidBookException::withReason("FB2 conversion failed");
    EXPECT_EQ(fixed.name(), "Invalid book");
    EXPECT_EQ(fixed.reason(), "FB2 conversion failed");
    EXPECT_EQ(fixed.messageKey(), "");
}

} // namespace
} // namespace lumentra
