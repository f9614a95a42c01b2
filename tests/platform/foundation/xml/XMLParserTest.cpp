/*
 * Feeds small documents to XMLParser and compares the exact sequence of delegate events, written
 * out as text, with the sequence expected. Recorder turns callbacks into lines of a log, and the
 * parse helper runs one document through a fresh parser and recorder and hands back the result,
 * log and error. Tests that need a delegate which throws or aborts derive from Recorder and drive
 * the parser themselves. The last test runs the parser over unpacked EPUB books and needs the
 * corpus to be present.
 */
#include "foundation/xml/XMLParser.h"

#include "foundation/xml/XMLAttributes.h"
#include "foundation/xml/XMLParserDelegate.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

namespace lumentra::fnd {
namespace {

// Writes every event as one line, so that a test states the whole conversation it expects.
class Recorder : public XMLParserDelegate {
public:
    std::string log;
    // Characters received since the last flush, not yet in the log.
    std::string text;
    // Stays empty unless the parser reports an error through the delegate, so an abort or a throw
    // can leave it unset.
    std::optional<Error> error;

    void parserDidStartDocument(XMLParser&) override { log += "begin\n"; }
    void didStartElement(XMLParser&, const std::string& name, const std::string& uri, const std::string& qualified,
        const XMLAttributes& attributes) override
    {
        // Pending text goes out first, so that it stands before the tag that ended it.
        flush();
        log += "start " + name;
        // The braces appear as soon as either value is given. With namespace processing an element
        // in no namespace therefore reads "start z {} z", while without it the line is just "start
        // z".
        if (!uri.empty() || !qualified.empty()) log += " {" + uri + "} " + qualified;
        for (const auto& [key, value] : attributes) log += " " + key + "=" + value;
        log += "\n";
    }
    void didEndElement(XMLParser&, const std::string& name, const std::string&, const std::string&) override
    {
        flush();
        log += "end " + name + "\n";
    }
    // One run of text may arrive in several pieces, for example around an entity, so the pieces
    // are joined here and logged as one line. Expected logs then don't depend on where the parser
    // splits.
    void foundCharacters(XMLParser&, std::string_view characters) override { text += characters; }
    void parseErrorOccurred(XMLParser&, const Error& e) override
    {
        // Text read before the error still counts as delivered: "AT&T" logs "text AT" and then
        // "error".
        flush();
        error = e;
        log += "error\n";
    }
    void parserDidEndDocument(XMLParser&) override
    {
        flush();
        log += "finish\n";
    }

private:
    // Writes nothing when no characters are pending, so adjacent tags give no empty text line.
    void flush()
    {
        if (!text.empty()) log += "text " + text + "\n";
        text.clear();
    }
};

struct Outcome {
    bool ok;
    std::string log;
    std::optional<Error> error;
};

// Also checks on each call that the parser holds an error exactly when parse() returns false. The
// recorder lives only as long as the call, so its log and error are copied into the outcome.
Outcome parse(const std::string& document, NamespaceProcessing namespaces = NamespaceProcessing::Off)
{
    XMLParser parser(document);
    Recorder recorder;
    parser.setDelegate(&recorder);
    parser.setShouldProcessNamespaces(namespaces);
    bool ok = parser.parse();
    EXPECT_EQ(parser.parserError().has_value(), !ok);
    return { ok, recorder.log, recorder.error };
}

// Has a prefixed and a plain element, and a prefixed and a plain attribute, so one document shows
// both modes of namespace processing.
const char* const prefixed = "<a:x xmlns:a='urn:a' k='v' a:q='w'><a:y>t</a:y><z/></a:x>";

TEST(XMLParserEvents, NamesAsWrittenWithoutNamespaceProcessing)
{
    auto out = parse(prefixed);
    EXPECT_TRUE(out.ok);
    // The xmlns:a declaration is reported here like any other attribute.
    EXPECT_EQ(out.log,
        "begin\nstart a:x xmlns:a=urn:a k=v a:q=w\nstart a:y\ntext t\nend a:y\nstart z\nend z\nend a:x\nfinish\n");
}

TEST(XMLParserEvents, LocalNamesAndQualifiedAttributeKeysWithNamespaceProcessing)
{
    auto out = parse(prefixed, NamespaceProcessing::On);
    EXPECT_TRUE(out.ok);
    // The declaration is no longer among the attributes, and a:q keeps its prefix in the key
    // although element names lose theirs.
    EXPECT_EQ(out.log,
        "begin\nstart x {urn:a} a:x k=v a:q=w\nstart y {urn:a} a:y\ntext t\nend y\nstart z {} z\nend z\nend x\n"
        "finish\n");
}

TEST(XMLParserEvents, UndeclaredPrefixIsAnErrorOnlyWithNamespaceProcessing)
{
    EXPECT_TRUE(parse("<r><opf:meta opf:role='aut'/></r>").ok);
    auto out = parse("<r><opf:meta opf:role='aut'/><next/></r>", NamespaceProcessing::On);
    EXPECT_FALSE(out.ok);
    // The error takes the place of the start of opf:meta, and next is never reported.
    EXPECT_EQ(out.log, "begin\nstart r {} r\nerror\n");
}

TEST(XMLParserEntities, XHTMLNamesReadAsTheirCharactersInTextAndAttributes)
{
    auto out = parse("<p title='a&nbsp;b&amp;&#38;#38;'>&mdash;&laquo;Q&amp;A&raquo;&hellip;&#171;</p>");
    EXPECT_TRUE(out.ok);
    // In the title, &#38;#38; becomes "&" followed by the literal "#38;". The result is not read
    // again as a reference, hence "&&#38;".
    EXPECT_EQ(out.log, "begin\nstart p title=a\u00A0b&&#38;\ntext \u2014\u00ABQ&A\u00BB\u2026\u00AB\nend p\nfinish\n");
}

TEST(XMLParserEntities, XHTMLNamesResolveInUtf16Documents)
{
    std::u16string source = u"\uFEFF<p t='&amp;'>&nbsp;x</p>";
    std::string bytes;
    // Low byte first makes this UTF-16LE, and the leading U+FEFF becomes the bytes FF FE, from
    // which the parser can tell the encoding.
    for (char16_t c : source) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    auto out = parse(bytes);
    EXPECT_TRUE(out.ok);
    EXPECT_EQ(out.log, "begin\nstart p t=&\ntext \u00A0x\nend p\nfinish\n");
}

TEST(XMLParserErrors, FirstErrorStopsEveryFurtherEvent)
{
    struct Row {
        const char* document;
        const char* log;
    };
    // The empty document fails before "begin". In the other rows "begin" and the events ahead of
    // the fault stay in the log, and nothing follows "error", not even "finish".
    const Row rows[] = {
        { "<r><a/>&foo;<b/></r>", "begin\nstart r\nstart a\nend a\nerror\n" },
        { "<r><a>x</b><c/></r>", "begin\nstart r\nstart a\ntext x\nerror\n" },
        { "<r>AT&T<c/></r>", "begin\nstart r\ntext AT\nerror\n" },
        { "<r><a>", "begin\nstart r\nstart a\nerror\n" },
        { "", "error\n" },
        { "<r>\xFF</r>", "begin\nstart r\nerror\n" },
        // Bytes that the declared encoding cannot convert: libxml2 halts without telling its error callback.
        { "<?xml version='1.0' encoding='windows-1251'?><r><a>\xc0\x98</a><b/></r>",
            "begin\nstart r\nstart a\nerror\n" },
        { "<?xml version='1.0' encoding='UTF-7'?><r><a>+AGEA-</a>+\xff\xfe-<b/></r>",
            "begin\nstart r\nstart a\nerror\n" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.document);
        auto out = parse(row.document);
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.log, row.log);
        ASSERT_TRUE(out.error);
        EXPECT_EQ(out.error->domain(), NSXMLParserErrorDomain);
        EXPECT_FALSE(out.error->userInfo().get(NSXMLParserErrorMessageKey).asString().empty());
    }
}

TEST(XMLParserErrors, UndefinedEntityErrorCarriesItsCodeAndLine)
{
    auto out = parse("<r>\n\n&foo;</r>");
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->code(), 26); // undeclared entity
    EXPECT_EQ(out.error->userInfo().get(NSXMLParserErrorLineNumberKey).asInt(), 3);
}

TEST(XMLParserSafety, BillionLaughsFailsWithoutExpanding)
{
    // Each level names the one below ten times, so lol9 would expand to 10^9 copies of "lol",
    // about 3 GB of text.
    std::string document = "<!DOCTYPE lolz [<!ENTITY lol \"lol\">";
    for (int i = 1; i <= 9; ++i) {
        std::string previous = i == 1 ? "lol" : "lol" + std::to_string(i - 1);
        document += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) document += "&" + previous + ";";
        document += "\">";
    }
    document += "]><lolz>&lol9;</lolz>";
    auto out = parse(document);
    EXPECT_FALSE(out.ok);
    // No text line: not even a part of the expansion reached the delegate.
    EXPECT_EQ(out.log, "begin\nstart lolz\nerror\n");
}

TEST(XMLParserSafety, NoExternalEntityOrDTDIsEverRead)
{
    test::TempDir dir;
    test::writeFile(dir.file("secret.txt"), "SECRET");
    test::writeFile(dir.file("defs.dtd"), "<!ENTITY nbsp2 \"SECRET\">");
    // An external DTD that would define an entity, and a network one: neither is fetched; the XHTML names still
    // resolve, the entity that only the DTD defines does not.
    auto withDtd = parse("<!DOCTYPE r SYSTEM \"file://" + dir.file("defs.dtd") + "\"><r>&nbsp;&nbsp2;</r>");
    EXPECT_FALSE(withDtd.ok);
    EXPECT_EQ(withDtd.log, "begin\nstart r\ntext \u00A0\nerror\n");
    auto network = parse("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" "
                         "\"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\"><html>&hellip;</html>");
    EXPECT_TRUE(network.ok);
    EXPECT_EQ(network.log, "begin\nstart html\ntext \u2026\nend html\nfinish\n");
    auto external = parse("<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + dir.file("secret.txt") + "\">]><r>&x;</r>");
    EXPECT_FALSE(external.ok);
    EXPECT_EQ(external.log.find("SECRET"), std::string::npos);
}

// Records the element before throwing, so the log shows how far the parse came.
class Thrower : public Recorder {
public:
    void didStartElement(XMLParser& parser, const std::string& name, const std::string& uri,
        const std::string& qualified, const XMLAttributes& attributes) override
    {
        Recorder::didStartElement(parser, name, uri, qualified, attributes);
        if (name == "boom") throw std::runtime_error("boom");
    }
};

TEST(XMLParserDelegateFailure, ExceptionLeavesParseAfterLibxml2Returned)
{
    XMLParser parser("<r><boom/><after/></r>");
    Thrower thrower;
    parser.setDelegate(&thrower);
    EXPECT_THROW(parser.parse(), std::runtime_error);
    // Checked before the second parse, because the recorder appends to the same log.
    EXPECT_EQ(thrower.log, "begin\nstart r\nstart boom\n");
    // The parser is whole afterwards and can read again.
    EXPECT_THROW(parser.parse(), std::runtime_error);
}

class Aborter : public Recorder {
public:
    void didStartElement(XMLParser& parser, const std::string& name, const std::string& uri,
        const std::string& qualified, const XMLAttributes& attributes) override
    {
        Recorder::didStartElement(parser, name, uri, qualified, attributes);
        if (name == "stop") parser.abortParsing();
    }
};

TEST(XMLParserDelegateFailure, AbortEndsTheParseWithoutFurtherEvents)
{
    XMLParser parser("<r><stop/><after/></r>");
    Aborter aborter;
    parser.setDelegate(&aborter);
    EXPECT_FALSE(parser.parse());
    // An abort is not announced to the delegate: neither "error" nor "finish" follows. It shows
    // only in the return value and in parserError().
    EXPECT_EQ(aborter.log, "begin\nstart r\nstart stop\n");
    ASSERT_TRUE(parser.parserError());
    EXPECT_EQ(parser.parserError()->code(), NSXMLParserDelegateAbortedParseError);
}

TEST(XMLParserFiles, UnreadableFilesGiveNoParser)
{
    test::TempDir dir;
    EXPECT_FALSE(XMLParser::withContentsOfFile(dir.file("missing.xml")));
    // A directory exists but can't be read as a file, which is a different case from the missing
    // path above.
    EXPECT_FALSE(XMLParser::withContentsOfFile(dir.path()));
    test::writeFile(dir.file("ok.xml"), "<r>x</r>");
    auto parser = XMLParser::withContentsOfFile(dir.file("ok.xml"));
    ASSERT_TRUE(parser);
    EXPECT_TRUE(parser->parse());
}

// Every XML file of the real books reads without error, as the EPUB readers will read them: the package with
// namespace processing, everything else without.
TEST(XMLParserCorpus, EveryXMLFileOfEveryBookParses)
{
    LUMENTRA_REQUIRE_CORPUS();
    test::TempDir dir;
    // Counted so that an empty or badly unpacked corpus can't pass by checking nothing.
    int files = 0;
    for (const auto& book : std::filesystem::directory_iterator(test::corpusDir() + "/epub")) {
        if (book.path().extension() != ".epub") continue;
        // A folder for each book, named after its file, keeps equal paths inside different books
        // apart.
        std::string folder = dir.file(book.path().stem().string());
        ASSERT_EQ(
            test::run("unzip -q -o " + test::shellQuote(book.path().string()) + " -d " + test::shellQuote(folder)), 0);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            std::string ext = entry.path().extension().string();
            if (ext != ".xml" && ext != ".opf" && ext != ".ncx" && ext != ".xhtml" && ext != ".html") continue;
            SCOPED_TRACE(entry.path().string());
            auto parser = XMLParser::withContentsOfFile(entry.path().string());
            ASSERT_TRUE(parser);
            Recorder recorder;
            parser->setDelegate(&recorder);
            parser->setShouldProcessNamespaces(ext == ".opf" ? NamespaceProcessing::On : NamespaceProcessing::Off);
            // Only the first 2000 characters of the log are shown on failure, since a whole book
            // chapter would swamp the output.
            EXPECT_TRUE(parser->parse()) << recorder.log.substr(0, 2000);
            // "finish\n" is 7 characters long, so this compares the last event.
            EXPECT_EQ(recorder.log.substr(recorder.log.size() - 7), "finish\n");
            ++files;
        }
    }
    EXPECT_GT(files, 300);
}

} // namespace
} // namespace lumentra::fnd
