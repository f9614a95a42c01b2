/*
 * Feeds small documents to the parser and compares the events its delegate receives, written as a
 * log with one line per event. The fixture writes each document to a file of its own, because the
 * parser reads from a path, and then runs a Recorder over it. Subclasses of Recorder throw or
 * abort from inside a callback to check how parsing stops. Answers to unknown entities outlive a
 * single reader and are shared between tests in the process, so a test that counts questions needs
 * entity names that no other test uses.
 */
#include "engine/xml/QVXMLParser.h"

#include "engine/xml/QVXMLParserDelegate.h"
#include "foundation/Error.h"
#include "foundation/Log.h"
#include "foundation/xml/XMLAttributes.h"
#include "foundation/xml/XMLParser.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace lumentra {
namespace {

// Writes every event as one line; text pieces are joined until the next event.
class Recorder : public QVXMLParserDelegate {
public:
    std::string log;
    // Text received since the last event. It reaches log and text only through flush, so both lack
    // the latest piece until another event arrives.
    std::string pending;
    // The entity names the parser asked about, in order; a repeated name would mean a repeated
    // question.
    std::vector<std::string> asked;
    // Given for every entity asked about. Left empty, it makes unknown entities read as nothing.
    std::string answer;

    void parserDidStartDocument(QVXMLParser&) override { log += "begin\n"; }
    void didStartElement(QVXMLParser&, const std::string& name, const fnd::XMLAttributes& attributes) override
    {
        flush();
        log += "start " + name;
        for (const auto& [key, value] : attributes) log += " " + key + "=" + value;
        log += "\n";
    }
    void didEndElement(QVXMLParser&, const std::string& name) override
    {
        flush();
        log += "end " + name + "\n";
    }
    void foundCharacters(QVXMLParser&, std::string_view characters) override
    {
        EXPECT_FALSE(characters.empty());
        pending += characters;
    }
    void parseErrorOccurred(QVXMLParser&, const fnd::Error& error) override
    {
        // Flushing first keeps text that arrived before the error in the log, ahead of the error
        // line.
        flush();
        EXPECT_EQ(error.domain(), QVXMLParserErrorDomain);
        EXPECT_EQ(error.code(), 0);
        // libxml2's words for what went wrong travel with the error.
        EXPECT_FALSE(error.userInfo().get(fnd::NSXMLParserErrorMessageKey).asString().empty());
        log += "error\n";
    }
    std::string resolveExternalEntityName(QVXMLParser&, const std::string& name) override
    {
        asked.push_back(name);
        return answer;
    }
    void parserDidEndDocument(QVXMLParser&) override
    {
        flush();
        log += "finish\n";
    }

    // The text of the document: every run, joined.
    std::string text;

private:
    void flush()
    {
        // The parser may deliver one stretch of text in several pieces, for example around a
        // reference. Joining them keeps the expected logs independent of where the pieces were
        // cut.
        if (!pending.empty()) log += "text " + pending + "\n";
        text += pending;
        pending.clear();
    }
};

// Adds nothing but a type of its own: entity answers are kept per delegate class, and this class
// shows that one kind's answers do not reach another.
class OtherRecorder : public Recorder { };

class QVXMLParserTest : public ::testing::Test {
protected:
    // Many of these documents are broken on purpose, and their errors would fill the test output.
    void SetUp() override { fnd::setLogLevel(fnd::LogLevel::Off); }
    void TearDown() override { fnd::setLogLevel(fnd::LogLevel::Info); }

    std::string write(const std::string& document)
    {
        // The counter gives each document its own file, so a test can hold several at once, such
        // as a document and the DTD it names.
        std::string path = m_dir.file("doc" + std::to_string(m_count++) + ".xml");
        test::writeFile(path, document);
        return path;
    }

    void read(const std::string& document, Recorder& recorder, bool resolve = true)
    {
        QVXMLParser reader(write(document));
        reader.setDelegate(&recorder);
        reader.setResolveExternalEntities(resolve);
        reader.parse();
    }

    std::string textOf(const std::string& document)
    {
        Recorder recorder;
        read(document, recorder);
        // The last seven characters are "finish" and its newline, so a document that ended in an
        // error fails here even if its text looks right. The finish event also flushes the last
        // text.
        EXPECT_EQ(recorder.log.substr(recorder.log.size() - 7), "finish\n") << recorder.log;
        return recorder.text;
    }

    test::TempDir m_dir;
    int m_count = 0;
};

TEST_F(QVXMLParserTest, EveryReferenceReadsAsItsCharacter)
{
    struct Row {
        const char* body;
        const char* text;
    };
    // The unknown name disappears because the recorder's answer is empty, leaving the two spaces
    // around it. Stray ampersands and the malformed &#; read literally, and nothing inside CDATA
    // is resolved.
    const Row rows[] = {
        { "AT&amp;T", "AT&T" },
        { "&lt;b&gt; &quot;&apos;", "<b> \"'" },
        { "&mdash;&laquo;&raquo;&hellip;&nbsp;&shy;", "\u2014\u00AB\u00BB\u2026\u00A0\u00AD" },
        { "&#171;&#x2014;&#8211;&#8212;", "\u00AB\u2014\u2013\u2014" },
        { "a &unknownName; b", "a  b" },
        { "a & b && c &#; d", "a & b && c &#; d" },
        { "<![CDATA[x & &nbsp; y]]>", "x & &nbsp; y" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.body);
        EXPECT_EQ(textOf(std::string("<r>") + row.body + "</r>"), row.text);
    }
}

TEST_F(QVXMLParserTest, AttributesKeepTheirNamesAndReadReferences)
{
    Recorder recorder;
    // The title reads piece by piece: Q&amp;A gives Q&A, &nbsp; gives U+00A0, &unknown; gives
    // nothing and &#38; gives the last ampersand. Prefixes stay in the names, and the namespace
    // declaration arrives as an ordinary attribute.
    read("<r xmlns:l='urn:l'><a l:href='#n1' title='Q&amp;A&nbsp;&unknown;&#38;'/><b/></r>", recorder);
    EXPECT_EQ(recorder.log,
        "begin\nstart r xmlns:l=urn:l\nstart a l:href=#n1 title=Q&A\u00A0&\nend a\nstart b\nend b\nend r\nfinish\n");
}

TEST_F(QVXMLParserTest, PoemElementsOfFB2ReadAsEpigraphAndParagraphs)
{
    Recorder recorder;
    read("<poem><stanza><v>one</v></stanza></poem>", recorder);
    EXPECT_EQ(
        recorder.log, "begin\nstart poem\nstart epigraph\nstart p\ntext one\nend p\nend epigraph\nend poem\nfinish\n");
}

TEST_F(QVXMLParserTest, UnknownEntitiesAskTheDelegateOncePerKind)
{
    Recorder first;
    first.answer = "X";
    read("<r>&cachedA;&cachedA;</r>", first);
    EXPECT_EQ(first.text, "XX");
    // Two references, one question: the second is served from the stored answer.
    EXPECT_EQ(first.asked, std::vector<std::string> { "cachedA" });

    Recorder second;
    second.answer = "Y";
    read("<r>&cachedA;</r>", second);
    // The same class gets the first reader's X; its own Y is never asked for.
    EXPECT_EQ(second.text, "X");
    EXPECT_TRUE(second.asked.empty());

    OtherRecorder other;
    other.answer = "Z";
    read("<r>&cachedA;</r>", other);
    EXPECT_EQ(other.text, "Z");
    EXPECT_EQ(other.asked, std::vector<std::string> { "cachedA" });
}

TEST_F(QVXMLParserTest, WithoutDelegateModeUnknownEntitiesReadAsNothingAndDecideNothing)
{
    Recorder silent;
    silent.answer = "S";
    // With resolving off the delegate is not asked, yet &nbsp; still reads as its character.
    read("<r>a&cachedB;b&nbsp;</r>", silent, false);
    EXPECT_EQ(silent.text, "ab\u00A0");
    EXPECT_TRUE(silent.asked.empty());

    // A later reader in delegate mode is not bound by what the first one read.
    Recorder asking;
    asking.answer = "D";
    read("<r>a&cachedB;b&nbsp;</r>", asking);
    EXPECT_EQ(asking.text, "aDb\u00A0");
}

TEST_F(QVXMLParserTest, XHTMLNamesNeverReachTheDelegate)
{
    Recorder recorder;
    recorder.answer = "WRONG";
    read("<r>&nbsp;&mdash;&ldquo;&rdquo;</r>", recorder);
    EXPECT_EQ(recorder.text, "\u00A0\u2014\u201C\u201D");
    EXPECT_TRUE(recorder.asked.empty());
}

TEST_F(QVXMLParserTest, UnrewrittenEncodingsResolveEntitiesWhileParsing)
{
    // UTF-16 text cannot be repaired byte by byte: its references are resolved as libxml2 meets them.
    std::u16string source = u"\uFEFF<r>&nbsp;&cachedUtf16;&mdash;</r>";
    std::string bytes;
    // Writes each unit low byte first, so the leading U+FEFF becomes FF FE, the mark of
    // little-endian UTF-16.
    for (char16_t c : source) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    Recorder recorder;
    recorder.answer = "U";
    read(bytes, recorder);
    EXPECT_EQ(recorder.log, "begin\nstart r\ntext \u00A0U\u2014\nend r\nfinish\n");
    EXPECT_EQ(recorder.asked, std::vector<std::string> { "cachedUtf16" });
}

TEST_F(QVXMLParserTest, BillionLaughsReadsAsNothingWithoutExpanding)
{
    std::string document = "<!DOCTYPE lolz [<!ENTITY lol \"lol\">";
    // Each level names the one below ten times, so lol9 would expand to 10^9 copies of "lol",
    // three billion characters.
    for (int i = 1; i <= 9; ++i) {
        document += "<!ENTITY lol" + std::to_string(i) + " \"";
        // Level 1 refers to the plain lol entity, which has no number.
        for (int k = 0; k < 10; ++k) document += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
        document += "\">";
    }
    document += "]><lolz>a&lol9;b</lolz>";
    Recorder recorder;
    read(document, recorder);
    EXPECT_EQ(recorder.log, "begin\nstart lolz\ntext ab\nend lolz\nfinish\n");
    // Only the outermost name is asked about: the declaration in the document is not used, so the
    // levels below are never reached.
    EXPECT_EQ(recorder.asked, std::vector<std::string> { "lol9" });
}

TEST_F(QVXMLParserTest, NoExternalEntityOrDTDIsEverRead)
{
    // Both files exist, so if either were read, SECRET would appear in the log.
    std::string secret = write("SECRET");
    std::string dtd = write("<!ENTITY defined \"SECRET\">");
    Recorder recorder;
    read("<!DOCTYPE r SYSTEM \"file://" + dtd + "\" [<!ENTITY x SYSTEM \"file://" + secret
            + "\"><!ENTITY % p SYSTEM \"file://" + dtd + "\">%p;]><r a='&x;'>&x;&defined;</r>",
        recorder);
    EXPECT_EQ(recorder.log, "begin\nstart r a=\nend r\nfinish\n");
    // x occurs in the attribute and in the text but is asked about once. "defined" is declared
    // only in the DTD file, so asking about it shows that the file was not loaded.
    EXPECT_EQ(recorder.asked, (std::vector<std::string> { "x", "defined" }));
    auto network = textOf("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" "
                          "\"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\"><html>&hellip;</html>");
    EXPECT_EQ(network, "\u2026");
}

TEST_F(QVXMLParserTest, FirstErrorStopsEveryFurtherEvent)
{
    struct Row {
        const char* document;
        const char* log;
    };
    // The error is the last line of each log: no open element is closed and no finish follows. An
    // empty document does not even get a begin. In the last row 0x98 has no character in
    // windows-1251, and the valid letter before it is not delivered either.
    const Row rows[] = {
        { "<r><a>x</b><c/></r>", "begin\nstart r\nstart a\ntext x\nerror\n" },
        { "<r><a/></r><extra/>", "begin\nstart r\nstart a\nend a\nend r\nerror\n" },
        { "<r>text", "begin\nstart r\ntext text\nerror\n" },
        { "", "error\n" },
        // A byte that the declared encoding has no character for ends the document as an error, not silently.
        { "<?xml version='1.0' encoding='windows-1251'?><r><a>\xc0\x98</a><b/></r>",
            "begin\nstart r\nstart a\nerror\n" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.document);
        Recorder recorder;
        read(row.document, recorder);
        EXPECT_EQ(recorder.log, row.log);
    }
}

TEST_F(QVXMLParserTest, UnreadableFileHasNoSourceAndReportsAnEmptyDocument)
{
    QVXMLParser reader(m_dir.file("missing.xml"));
    EXPECT_FALSE(reader.sourceFile());
    Recorder recorder;
    reader.setDelegate(&recorder);
    reader.parse();
    // The same log as for an empty document, so a delegate cannot tell the two apart; sourceFile
    // can.
    EXPECT_EQ(recorder.log, "error\n");
}

TEST_F(QVXMLParserTest, LongDocumentsArriveWholeAcrossChunks)
{
    std::string body;
    // Nearly 15,000 bytes with a reference in each paragraph, so a cut between chunks can fall
    // inside a tag, a word or a reference.
    for (int i = 0; i < 500; ++i) body += "<p id='p" + std::to_string(i) + "'>word&nbsp;" + std::to_string(i) + "</p>";
    Recorder recorder;
    read("<r>" + body + "</r>", recorder);
    EXPECT_EQ(recorder.log.substr(recorder.log.size() - 7), "finish\n");
    EXPECT_NE(recorder.log.find("start p id=p499\ntext word\u00A0499\nend p\n"), std::string::npos);
}

class Thrower : public Recorder {
public:
    std::string throwAt;
    void didStartElement(QVXMLParser& reader, const std::string& name, const fnd::XMLAttributes& attributes) override
    {
        // Recorded before the throw, so the log shows which element raised it.
        Recorder::didStartElement(reader, name, attributes);
        if (name == throwAt) throw std::runtime_error("element");
    }
    std::string resolveExternalEntityName(QVXMLParser&, const std::string& name) override
    {
        // Throws for any entity, whatever throwAt holds.
        throw std::runtime_error("entity");
    }
};

TEST_F(QVXMLParserTest, DelegateExceptionsLeaveParseAfterLibxml2Returned)
{
    Thrower thrower;
    thrower.throwAt = "boom";
    QVXMLParser reader(write("<r><boom/><after/></r>"));
    reader.setDelegate(&thrower);
    // libxml2 is C code that an exception must not unwind through, so it has to surface from
    // parse() itself. The log then ends at boom, with no end, error or finish line.
    EXPECT_THROW(reader.parse(), std::runtime_error);
    EXPECT_EQ(thrower.log, "begin\nstart r\nstart boom\n");

    Thrower entity;
    QVXMLParser second(write("<r>a&throwingName;<after/></r>"));
    second.setDelegate(&entity);
    // Both overrides throw the same type, so the message is checked to show that the entity
    // callback was the source.
    try {
        second.parse();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "entity");
    }
    EXPECT_EQ(entity.log.find("after"), std::string::npos);
}

class Aborter : public Recorder {
public:
    void didStartElement(QVXMLParser& reader, const std::string& name, const fnd::XMLAttributes& attributes) override
    {
        Recorder::didStartElement(reader, name, attributes);
        if (name == "stop") reader.abortParsing();
    }
};

TEST_F(QVXMLParserTest, AbortStopsWithoutFurtherEvents)
{
    Aborter aborter;
    QVXMLParser reader(write("<r><stop/><after/></r>"));
    reader.setDelegate(&aborter);
    reader.parse();
    // Even the end of the stop element is withheld, and an abort is reported neither as an error
    // nor as a finish.
    EXPECT_EQ(aborter.log, "begin\nstart r\nstart stop\n");
}

// Readers on several threads share the entity answers; each sees what a lone reader sees.
TEST_F(QVXMLParserTest, ThreadsReadTheSameTextAsOneReader)
{
    std::vector<std::string> paths;
    // Eight documents share three entity names, so the threads meet on the same answers. All files
    // are written before the threads start, because write() counts without a lock.
    for (int i = 0; i < 8; ++i)
        paths.push_back(write("<r>&threadName" + std::to_string(i % 3) + ";&nbsp;" + std::to_string(i) + "</r>"));
    // Document 5 holds &threadName2;&nbsp;5 and must read as T, a no-break space and 5.
    auto expected = [](int i) { return "T\u00A0" + std::to_string(i); };
    std::atomic<int> wrong { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < 10; ++round) {
                for (int i = 0; i < 8; ++i) {
                    Recorder recorder;
                    // Every recorder answers alike, so the text does not depend on which thread's
                    // answer is stored first.
                    recorder.answer = "T";
                    QVXMLParser reader(paths[i]);
                    reader.setDelegate(&recorder);
                    reader.parse();
                    if (recorder.text != expected(i)) ++wrong;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
} // namespace lumentra
