// The reading service's login reply read into its session.
#include <gtest/gtest.h>

#include "share/services/accounts/SHRGoogleReaderSession.h"

using namespace lumentra;

// Hands whole reply texts to SHRGoogleReaderSessionFromReply and compares the resulting session
// with the expected names and values.
TEST(GoogleReaderLoginReply, KeepsTheLinesThatGiveExactlyANameAndAValue)
{
    struct Row {
        const char* reply;
        SHRGoogleReaderSession session;
    };
    // CaptchaUrl is dropped because a second equals sign follows in its value, and Auth= because
    // it has no value, yet =x stays under an empty name. The last Auth=b needs no newline.
    const Row rows[] = {
        { "SID=s1\nLSID=l2\nAuth=a3\n", { { "SID", "s1" }, { "LSID", "l2" }, { "Auth", "a3" } } },
        { "Error=BadAuthentication\n", { { "Error", "BadAuthentication" } } },
        { "Error=CaptchaRequired\nCaptchaToken=t\nCaptchaUrl=Captcha?ctoken=t\n",
            { { "Error", "CaptchaRequired" }, { "CaptchaToken", "t" } } },
        { "Auth=\n=x\nplain\n\nAuth=b", { { "Auth", "b" }, { "", "x" } } },
        { "", {} },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reply);
        EXPECT_EQ(SHRGoogleReaderSessionFromReply(row.reply), row.session);
    }
}
