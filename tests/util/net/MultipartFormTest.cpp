/*
 * Checks the multipart/form-data POST that a form builds from its fields and its file. The first
 * group compares the whole body byte for byte, using small helpers that spell out each part while
 * the tests add the boundary lines between them. The second group sends a form to a loopback
 * server, once synchronously and once through the run loop. That server writes what it read into a
 * directory named in the URL, and the files there are compared with what was put in.
 */
#include "util/net/MultipartForm.h"

#include <type_traits>

#include <gtest/gtest.h>

#include "foundation/Log.h"
#include "foundation/RunLoop.h"
#include "foundation/net/URLConnection.h"
#include "peers/HttpPeer.h"
#include "support/TestSupport.h"

using namespace lumentra;
using namespace lumentra::test;

namespace {

// Asks the form for its request on each call, so calling it twice also tests building twice.
// Copying by range keeps zero bytes from cutting the body short.
std::string bodyOf(MultipartForm& form)
{
    const fnd::Data& body = form.mpfRequest().httpBody();
    return std::string(body.begin(), body.end());
}

// Has to equal the boundary named in the Content-Type header. A delimiter line is "--" plus this,
// and the closing one has a further "--" at the end.
const std::string B = "BrindlecoveBoundary";

// One field's header, the blank line that ends the headers, and the value. The line break after
// the value belongs to the next boundary, so callers add it. The name goes in as given: tests of
// escaping pass it already escaped.
std::string field(const std::string& name, const std::string& value)
{
    return "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value;
}

// The content type is the same for every file; log.txt and an .epub both go out as octet-stream.
std::string filePart(const std::string& name, const std::string& fileName, const std::string& bytes)
{
    return "Content-Disposition: form-data; name=\"" + name + "\"; filename=\"" + fileName
        + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes;
}

TEST(MultipartFormBody, IsAPostWhoseContentTypeNamesTheFixedBoundary)
{
    static_assert(!std::is_default_constructible_v<MultipartForm>, "a form always has a URL");
    MultipartForm form("http://127.0.0.1/stderr");
    const fnd::URLRequest& request = form.mpfRequest();
    EXPECT_EQ(request.url(), "http://127.0.0.1/stderr");
    EXPECT_EQ(request.httpMethod(), "POST");
    EXPECT_EQ(request.valueForHTTPHeaderField("Content-Type"), "multipart/form-data; boundary=BrindlecoveBoundary");
    EXPECT_EQ(request.timeoutInterval(), 60);
}

TEST(MultipartFormBody, MatchesTheDocumentedBytes)
{
    TempDir dir;
    // The line break inside the file must arrive as it is, neither doubled nor taken for the end
    // of the part.
    writeFile(dir.file("log.txt"), "log\r\nbytes");

    MultipartForm fieldsOnly("http://127.0.0.1/");
    fieldsOnly.addFormField("a", "1");
    fieldsOnly.addFormField("b", "2");
    EXPECT_EQ(bodyOf(fieldsOnly),
        "--" + B + "\r\n" + field("a", "1") + "\r\n--" + B + "\r\n" + field("b", "2") + "\r\n--" + B + "--\r\n");

    MultipartForm withFile("http://127.0.0.1/");
    withFile.addFormField("a", "1");
    withFile.addFormField("b", "2");
    withFile.addFile(dir.file("log.txt"), "attach");
    EXPECT_EQ(bodyOf(withFile),
        "--" + B + "\r\n" + field("a", "1") + "\r\n--" + B + "\r\n" + field("b", "2") + "\r\n--" + B + "\r\n"
            + filePart("attach", "log.txt", "log\r\nbytes") + "\r\n--" + B + "--\r\n");
    // Building again gives the same body, not a second copy appended.
    EXPECT_EQ(bodyOf(withFile), bodyOf(withFile));
}

TEST(MultipartFormBody, LaterFieldAndFileReplaceEarlierOnes)
{
    TempDir dir;
    writeFile(dir.file("first.bin"), "first");
    writeFile(dir.file("second.bin"), "second");
    MultipartForm form("http://127.0.0.1/");
    // The second "udid" changes the value but keeps the first one's place, so it still comes
    // before "text" in the body.
    form.addFormField("udid", "old");
    form.addFormField("text", "t");
    form.addFormField("udid", "new");
    form.addFile(dir.file("first.bin"), "attach");
    // A form carries one file: this replaces the first although its field name is different.
    form.addFile(dir.file("second.bin"), "attach2");
    EXPECT_EQ(bodyOf(form),
        "--" + B + "\r\n" + field("udid", "new") + "\r\n--" + B + "\r\n" + field("text", "t") + "\r\n--" + B + "\r\n"
            + filePart("attach2", "second.bin", "second") + "\r\n--" + B + "--\r\n");
}

TEST(MultipartFormBody, UnreadableFileIsSentEmptyUnderItsLastPathComponent)
{
    fnd::setLogLevel(fnd::LogLevel::Off);
    MultipartForm form("http://127.0.0.1/");
    // Counts on this path not existing. The part is still sent, with the last path component as
    // its file name and no bytes.
    form.addFile("/var/logs/live_report.qvcrash", "attach");
    EXPECT_EQ(
        bodyOf(form), "--" + B + "\r\n" + filePart("attach", "live_report.qvcrash", "") + "\r\n--" + B + "--\r\n");
    // Sets Info outright, not the level in force before. EXPECT_EQ does not leave the test, so
    // this runs even after a mismatch.
    fnd::setLogLevel(fnd::LogLevel::Info);
}

TEST(MultipartFormBody, QuotesAndLineBreaksInNamesCannotAddHeaderLines)
{
    TempDir dir;
    // Linux allows quotes and line breaks in a file name. Written raw into the header, this one
    // would end the quoted name and start a line "X: y.epub".
    std::string name = "a\"b\r\nX: y.epub";
    writeFile(dir.file(name), "book");
    MultipartForm form("http://127.0.0.1/");
    // In names a quote becomes %22, a carriage return %0D and a line feed %0A. The value stays as
    // it is, since it stands after the blank line where no header is read.
    form.addFormField("n\"a\rm\ne", "value \"with\"\r\nbreaks");
    form.addFile(dir.file(name), "att\"ach");
    EXPECT_EQ(bodyOf(form),
        "--" + B + "\r\n" + field("n%22a%0Dm%0Ae", "value \"with\"\r\nbreaks") + "\r\n--" + B + "\r\n"
            + filePart("att%22ach", "a%22b%0D%0AX: y.epub", "book") + "\r\n--" + B + "--\r\n");
}

// The form as the feedback screen sends it, read back by Python's email package on a loopback server.
class MultipartFormPost : public testing::Test {
protected:
    void SetUp() override
    {
        LUMENTRA_REQUIRE_CORPUS();
        // An EPUB is a zip archive, so its bytes would show up any treatment of the file as text.
        m_book = corpusDir() + "/epub/childrens-literature.epub";
    }

    // The order of the calls matters: expectParsed looks parts up by number. The fields cover
    // non-ASCII names and values, and a value ending in a line break that must not be merged with
    // the one before the boundary.
    MultipartForm makeForm(const std::string& url, const std::string& file)
    {
        MultipartForm form(url);
        form.addFormField("udid", "0123456789ABCDEF");
        form.addFormField("сообщение", "Привет, мир");
        form.addFormField("text", "first line\r\nsecond line\r\n");
        form.addFile(file, "attach");
        return form;
    }

    // Reads the server's files: "request" for the method and content type, then partN.name,
    // partN.body and partN.headers, with N counted from 0. The attached file is part 3.
    void expectParsed(const TempDir& out, const std::string& fileName, const std::string& fileBytes)
    {
        EXPECT_EQ(readFile(out.file("request")), "POST\nmultipart/form-data; boundary=BrindlecoveBoundary\n");
        struct Part {
            const char* name;
            std::string body;
        } parts[] = {
            { "udid", "0123456789ABCDEF" },
            { "сообщение", "Привет, мир" },
            { "text", "first line\r\nsecond line\r\n" },
            { "attach", fileBytes },
        };
        for (size_t i = 0; i < std::size(parts); ++i) {
            SCOPED_TRACE(parts[i].name);
            std::string prefix = out.file("part" + std::to_string(i));
            EXPECT_EQ(readFile(prefix + ".name"), parts[i].name);
            // Compared with == inside EXPECT_TRUE so that a mismatch doesn't print the whole book.
            EXPECT_TRUE(readFile(prefix + ".body") == parts[i].body) << "body differs";
        }
        EXPECT_EQ(readFile(out.file("part3.filename")), fileName);
        // A header smuggled in through the file name would appear here as a third line.
        EXPECT_EQ(readFile(out.file("part3.headers")), "Content-Disposition\nContent-Type\n");
        EXPECT_EQ(readFile(out.file("part0.headers")), "Content-Disposition\n");
    }

    HttpPeer m_peer;
    std::string m_book;
};

TEST_F(MultipartFormPost, SynchronousPostArrivesFieldForFieldAndByteForByte)
{
    TempDir out;
    MultipartForm form = makeForm(m_peer.url("/form?dir=" + out.path()), m_book);
    fnd::HTTPURLResponse response;
    fnd::Error error;
    auto reply = fnd::URLConnection::sendSynchronousRequest(form.mpfRequest(), &response, &error);
    ASSERT_TRUE(reply) << error.localizedDescription();
    EXPECT_EQ(std::string(reply->begin(), reply->end()), "parts 4");
    expectParsed(out, "childrens-literature.epub", readFile(m_book));
}

TEST_F(MultipartFormPost, AsynchronousPostOfAFileWithAHostileNameAddsNoHeader)
{
    TempDir out, files;
    std::string hostile = files.file("a\"b\r\nX: y.epub");
    writeFile(hostile, readFile(m_book));
    MultipartForm form = makeForm(m_peer.url("/form?dir=" + out.path()), hostile);

    // The reply may come in several pieces, so they are appended. Both endings set done, which
    // lets a failed connection end the wait at once and be reported by its message.
    struct Delegate : fnd::URLConnectionDelegate {
        void didReceiveData(fnd::URLConnection&, const fnd::Data& data) override
        {
            reply.append(data.begin(), data.end());
        }
        void didFinishLoading(fnd::URLConnection&) override { done = true; }
        void didFailWithError(fnd::URLConnection&, const fnd::Error& e) override
        {
            failure = e.localizedDescription();
            done = true;
        }
        std::string reply, failure;
        bool done = false;
    };
    auto delegate = std::make_shared<Delegate>();
    fnd::URLConnection::connectionWithRequest(form.mpfRequest(), delegate);
    // The callbacks run from this loop, so nothing is received until it is pumped. Anything but
    // Finished means that 60 seconds went by without an ending.
    ASSERT_EQ(fnd::RunLoop::current().runUntil([&] { return delegate->done; }, 60), fnd::RunLoopResult::Finished);
    ASSERT_EQ(delegate->failure, "");
    EXPECT_EQ(delegate->reply, "parts 4");
    // The server does not undo the percent escapes, so the name is read back in its escaped form.
    expectParsed(out, "a%22b%0D%0AX: y.epub", readFile(m_book));
}

} // namespace
