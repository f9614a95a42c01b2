// The reporter's files, the decoder against logs that protoc encodes from text, and the text report.
#include <filesystem>
#include <unistd.h>

#include "foundation/FileManager.h"
#include "support/AppHomeTest.h"
#include "support/TestSupport.h"
#include "telemetry/crash/QVCrashReport.h"
#include "telemetry/crash/QVCrashReportTextFormatter.h"
#include "telemetry/crash/QVCrashReporter.h"
#include "telemetry/crash/QVCrashSignalHandler.h"

namespace lumentra {
namespace {

// Most tests here share one path: short protobuf text fragments are joined, encodedLog turns them
// into a log with an eight-byte head, and QVCrashReport::initWithData decodes it before a test
// queries or formats the result. The fragments can be combined freely, so a test leaves one out to
// make a flaw or adds one for a special case. The file tests instead write raw bytes where the
// reporter looks for its log, inside the home the fixture provides. The comparison with the
// reviewed report reads a stored log from the source tree. Encoding needs protoc on the command
// path and the schema in the source tree.
class CrashReporterFiles : public test::AppHomeTest { };

TEST_F(CrashReporterFiles, NothingIsPendingInAFreshHomeAndTheIdentifiersSlashesBecomeUnderscores)
{
    QVCrashReporter reporter("org.example/reader/beta", "");
    EXPECT_EQ(reporter.crashReportDirectory(), caches() + "/org.lumentra.crashreporter/org.example_reader_beta");
    EXPECT_EQ(reporter.crashReportPath(), reporter.crashReportDirectory() + "/live_report.qvcrash");
    EXPECT_FALSE(reporter.hasPendingCrashReport());
    fnd::Error error;
    // With no log on disk the load fails with a POSIX error, and the purge below returns false
    // because there was nothing to remove.
    EXPECT_FALSE(reporter.loadPendingCrashReportData(&error));
    EXPECT_EQ(error.domain(), fnd::NSPOSIXErrorDomain);
    EXPECT_FALSE(reporter.purgePendingCrashReport());

    // The directory has to exist before the test can put a log in it by hand.
    ASSERT_TRUE(reporter.populateCrashReportDirectory());
    EXPECT_TRUE(std::filesystem::is_directory(reporter.queuedCrashReportDirectory()));
    // Nine bytes: seven letters, the version byte and one byte of message. That last byte is no
    // complete protobuf message, yet the load below returns it, so loading hands over the bytes
    // without decoding them.
    test::writeFile(reporter.crashReportPath(), std::string("qvcrash\x01\x0a", 9));
    EXPECT_TRUE(reporter.hasPendingCrashReport());
    EXPECT_EQ(reporter.loadPendingCrashReportData(), fnd::Data({ 'q', 'v', 'c', 'r', 'a', 's', 'h', 1, 0x0a }));
    EXPECT_TRUE(reporter.purgePendingCrashReport());
    EXPECT_FALSE(reporter.hasPendingCrashReport());
}

// A link in the log's place, to a file outside the home: its bytes are never taken for a report to send.
TEST_F(CrashReporterFiles, ALinkOutOfTheHomeInTheLogsPlaceIsNotRead)
{
    QVCrashReporter reporter("org.example.reader", "");
    ASSERT_TRUE(reporter.populateCrashReportDirectory());
    test::TempDir outside;
    // These are the same nine bytes that load successfully in the test above, so the refusal below
    // comes from the link and not from the content.
    test::writeFile(outside.file("private"), std::string("qvcrash\x01\x0a", 9));
    ASSERT_EQ(::symlink(outside.file("private").c_str(), reporter.crashReportPath().c_str()), 0);
    EXPECT_EQ(reporter.loadPendingCrashReportData(), std::nullopt);
    // The refusal must also leave the link's target unchanged.
    EXPECT_EQ(test::readFile(outside.file("private")), std::string("qvcrash\x01\x0a", 9));
}

TEST_F(CrashReporterFiles, ABundleWithoutAVersionGivesAnEmptyOne)
{
    test::TempDir bundle;
    // The plist names an identifier but no version; a reporter must still be made from it, with an
    // empty version instead of a failure.
    test::writeFile(bundle.file("Info.plist"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
        "<string>org.example.reader</string></dict></plist>\n");
    const auto reporter = QVCrashReporter::initWithBundle(fnd::Bundle(bundle.path()));
    ASSERT_TRUE(reporter);
    EXPECT_EQ(reporter->applicationIdentifier(), "org.example.reader");
    EXPECT_EQ(reporter->applicationVersion(), "");
}

// A log made by protoc from text, with the head given.
std::string encodedLog(const std::string& text, const std::string& head = std::string("qvcrash\x01", 8))
{
    test::TempDir dir;
    test::writeFile(dir.file("report.txt"), text);
    std::string message;
    // protoc only warns about a missing required field and still exits with 0, which is what lets
    // a test below encode a log without its signal.
    EXPECT_EQ(test::run("protoc --encode=qvcrash.CrashReport -I "
                      + test::shellQuote(test::sourceDir() + "/src/telemetry/crash") + " qvcrash.proto < "
                      + test::shellQuote(dir.file("report.txt")),
                  &message),
        0);
    return head + message;
}

// Each fragment ends in a newline, so that any of them can follow another in the joined text.
const char* kSystem = "system_info { operating_system: LINUX os_version: \"12\" architecture: X86_64 "
                      "timestamp: 1765627200 }\n"
                      "application_info { identifier: \"org.lumentra\" version: \"1\" }\n";
// The three pcs fall in different places against the images below: 4096 is the first image's base,
// 8292 is one past the second's end (8192 + 100), and 77 lies below both.
const char* kThread
    = "threads { thread_number: 0 frames { pc: 4096 } frames { pc: 8292 } frames { pc: 77 } "
      "crashed: true registers { name: \"rip\" value: 4096 } registers { name: \"rsp\" value: 255 } }\n";
// The doubled backslashes leave the octal escapes for protoc to read, giving the sixteen bytes 1
// to 16. The second image has no uuid, and it starts exactly where the first ends, 4096 + 4096 =
// 8192.
const char* kImages = "binary_images { base_address: 4096 size: 4096 name: \"/opt/reader/bin/first\" "
                      "uuid: \"\\001\\002\\003\\004\\005\\006\\007\\010\\011\\012\\013\\014\\015\\016\\017\\020\" }\n"
                      "binary_images { base_address: 8192 size: 100 name: \"/usr/lib/second.so\" }\n";
const char* kSignal = "signal { name: \"SIGSEGV\" code: \"SEGV_MAPERR\" address: 0 }\n";

// Gives an empty string when the log decodes, so a case that expects success lists an empty error.
// The domain and code are the same for every failure and are checked here, which leaves the
// callers only the text to compare.
std::string decodeFailure(const std::string& log)
{
    fnd::Error error;
    if (QVCrashReport::initWithData(fnd::Data(log.begin(), log.end()), &error)) return "";
    EXPECT_EQ(error.domain(), QVCrashReporterErrorDomain);
    EXPECT_EQ(error.code(), QVCrashReporterErrorCrashReportInvalid);
    return error.localizedDescription();
}

TEST(CrashReportDecoding, EachFlawOfALogHasItsOwnError)
{
    const std::string whole = encodedLog(std::string(kSystem) + kThread + kImages + kSignal);
    // The message without its eight-byte head, to be put behind altered heads.
    const std::string message = whole.substr(8);
    struct Case {
        std::string log;
        const char* error;
    };
    // Each broken log has a single flaw, so no case depends on the order of the decoder's checks.
    // A head with no message after it counts as truncated, just like an empty log. The bytes ff ff
    // are a varint that never ends, and the last uuid has 20 bytes where 16 are expected. The
    // whole log closes the list to show that the shared fragments decode by themselves.
    const Case cases[] = {
        { "", "Could not decode truncated crash log" },
        { std::string("qvcrash\x01", 8), "Could not decode truncated crash log" },
        { "qvcrasX\x01" + message, "Could not decode invalid crash log header" },
        { std::string("qvcrash\x02", 8) + message, "Could not decode unsupported crash report version: 2" },
        { std::string("qvcrash\x01\xff\xff", 10), "An unknown error occured decoding the crash report" },
        // The signal is required: protobuf-c refuses the message.
        { encodedLog(std::string(kSystem) + kThread + kImages), "An unknown error occured decoding the crash report" },
        { encodedLog(std::string(kSystem) + kImages + kSignal), "Crash report is missing thread state information" },
        { encodedLog(std::string(kSystem) + kThread + kSignal), "Crash report is missing binary image information" },
        { encodedLog(std::string(kSystem) + kThread + kSignal
              + "binary_images { base_address: 1 size: 1 name: \"x\" uuid: \"01234567890123456789\" }"),
            "Invalid image binary UUID length" },
        { whole, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(decodeFailure(c.log), c.error);
    }
}

TEST(CrashReportDecoding, ALogWithoutProcessInformationDecodesAndReportsItUnknown)
{
    const std::string log = encodedLog(std::string(kSystem) + kThread + kImages + kSignal);
    const auto report = QVCrashReport::initWithData(fnd::Data(log.begin(), log.end()));
    ASSERT_TRUE(report);
    EXPECT_FALSE(report->hasProcessInfo());
    EXPECT_FALSE(report->hasExceptionInfo());
    // The uuid's bytes 1 to 16 come out as lowercase hex, two digits each and without dashes.
    EXPECT_EQ(report->images()[0].imageUUID().value_or(""), "0102030405060708090a0b0c0d0e0f10");
    EXPECT_FALSE(report->images()[1].hasImageUUID());
    const std::string text = QVCrashReportTextFormatter::stringValueForCrashReport(*report, QVCrashReportTextFormatiOS);
    EXPECT_NE(text.find("Process:         ??? [???]\nPath:            ???\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Parent Process:  ??? [???]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("OS Version:      Linux 12 (TODO)\n"), std::string::npos) << text;
}

TEST(CrashReportDecoding, AnImageHoldsAddressesFromItsBaseUpToButNotIncludingItsEnd)
{
    const std::string log = encodedLog(std::string(kSystem) + kThread + kImages + kSignal);
    const auto report = QVCrashReport::initWithData(fnd::Data(log.begin(), log.end()));
    ASSERT_TRUE(report);
    struct Case {
        uint64_t address;
        const char* image;
    };
    // The addresses stand on both sides of each edge. 8191 is the first image's last byte and 8192
    // already belongs to the second, whose last byte is 8291.
    const Case cases[] = { { 4095, nullptr }, { 4096, "/opt/reader/bin/first" }, { 8191, "/opt/reader/bin/first" },
        { 8192, "/usr/lib/second.so" }, { 8291, "/usr/lib/second.so" }, { 8292, nullptr } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const QVCrashReportBinaryImageInfo* image = report->imageForAddress(c.address);
        // A null on either side becomes the word none, so that a missing image is compared as text
        // too.
        EXPECT_EQ(image ? image->imageName() : "none", c.image ? c.image : "none");
    }
}

// A log that a crashed crasher left, as text: compared with the reviewed report beside it.
TEST(CrashReportText, ARealLogReadsAsTheReviewedReport)
{
    const std::string folder = test::sourceDir() + "/tests/telemetry/crash/data";
    const std::string log = test::readFile(folder + "/crasher-abort.qvcrash");
    fnd::Error error;
    const auto report = QVCrashReport::initWithData(fnd::Data(log.begin(), log.end()), &error);
    ASSERT_TRUE(report) << error.description();
    QVCrashReportTextFormatter formatter(QVCrashReportTextFormatiOS, QVCrashReportStringEncoding::UTF8);
    const std::optional<fnd::Data> text = formatter.formatReport(*report);
    ASSERT_TRUE(text);
    const std::string actual(text->begin(), text->end());
    const std::string expected = test::readFile(folder + "/crasher-abort.txt");
    // The differing text is saved before the expectation fails, so it can be compared with the
    // reviewed file and, once found right, take its place.
    if (actual != expected) test::writeFile(test::artifactsDir() + "/crasher-abort.txt", actual);
    EXPECT_EQ(actual, expected) << "the report now reads as build/test-artifacts/crasher-abort.txt";
}

TEST(CrashReportText, ASCIIOutputHasOneQuestionMarkACharacter)
{
    // The name has six Cyrillic letters, which take twelve bytes in UTF-8. Six question marks
    // therefore show that the replacement goes by character and not by byte; the reason keeps its
    // plain n and loses only the accented letter.
    const std::string log = encodedLog(std::string(kSystem) + kThread + kImages
        + "signal { name: \"SIGSEGV\" code: \"SEGV_MAPERR\" address: 0 }\n"
          "exception { name: \"Ошибка\" reason: \"né\" }\n");
    const auto report = QVCrashReport::initWithData(fnd::Data(log.begin(), log.end()));
    ASSERT_TRUE(report);
    const auto text = QVCrashReportTextFormatter(QVCrashReportTextFormatiOS, QVCrashReportStringEncoding::ASCII)
                          .formatReport(*report);
    ASSERT_TRUE(text);
    const std::string ascii(text->begin(), text->end());
    EXPECT_NE(ascii.find("uncaught exception '" + std::string(6, '?') + "', reason: 'n?'"), std::string::npos) << ascii;
}

} // namespace
} // namespace lumentra
