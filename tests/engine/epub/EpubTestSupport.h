#pragma once
// Shared by the EPUB tests: a fresh app home per test, and small books zipped by Info-ZIP as a publisher would
// (the "mimetype" entry first and stored, then the rest).
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/book/EMBook.h"
#include "engine/book/InvalidBookException.h"
#include "support/AppHomeTest.h"
#include "support/TestSupport.h"

namespace lumentra::test {

// The files of a small well-formed book, by path inside the container; tests change or drop entries.
using BookFiles = std::map<std::string, std::string>;

inline std::string ncxWith(const std::string& navMap)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\">\n"
           "<docTitle><text>Document title</text></docTitle>\n<navMap>\n"
        + navMap + "</navMap>\n</ncx>\n";
}

inline std::string opfWith(const std::string& metadata, const std::string& manifest)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"2.0\">\n"
           "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:opf=\"http://www.idpf.org/2007/opf\">\n"
        + metadata + "</metadata>\n<manifest>\n" + manifest + "</manifest>\n<spine toc=\"ncx\"/>\n</package>\n";
}

// A chapter file whose body holds `body`.
inline std::string xhtmlWith(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><head>"
           "<title>t</title></head><body>\n"
        + body + "</body></html>\n";
}

inline std::string containerWith(const std::string& rootfiles)
{
    return "<?xml version=\"1.0\"?>\n"
           "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n<rootfiles>\n"
        + rootfiles + "</rootfiles>\n</container>\n";
}

inline BookFiles sampleBookFiles()
{
    return {
        { "mimetype", "application/epub+zip" },
        { "META-INF/container.xml",
            containerWith(
                "<rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>\n") },
        { "OEBPS/content.opf",
            opfWith("<dc:title>A Small Book</dc:title>\n<dc:creator opf:role=\"aut\">Ann Author</dc:creator>\n",
                "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n"
                "<item id=\"c1\" href=\"text/ch1.xhtml\" media-type=\"application/xhtml+xml\"/>\n") },
        { "OEBPS/toc.ncx",
            ncxWith("<navPoint id=\"n1\" playOrder=\"1\"><navLabel><text>One</text></navLabel>"
                    "<content src=\"text/ch1.xhtml\"/></navPoint>\n"
                    "<navPoint id=\"n2\" playOrder=\"2\"><navLabel><text>Two</text></navLabel>"
                    "<content src=\"text/ch2.xhtml\"/></navPoint>\n") },
        { "OEBPS/text/ch1.xhtml", "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>One</p></body></html>" },
        { "OEBPS/text/ch2.xhtml", "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>Two</p></body></html>" },
    };
}

// Writes `files` under `folder`.
inline void writeTree(const std::string& folder, const BookFiles& files)
{
    for (const auto& [name, bytes] : files) {
        std::filesystem::create_directories(std::filesystem::path(folder + "/" + name).parent_path());
        writeFile(folder + "/" + name, bytes);
    }
}

// Zips `files` into `archive` with Info-ZIP: "mimetype" stored first, then everything else. Info-ZIP makes no
// archive of nothing, so an empty `files` gives the archive without entries that other tools write.
inline void zipBook(const std::string& archive, const BookFiles& files)
{
    if (files.empty()) {
        writeFile(archive, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
        return;
    }
    TempDir staging;
    writeTree(staging.path(), files);
    std::string command = "cd " + shellQuote(staging.path()) + " && rm -f " + shellQuote(archive);
    if (files.count("mimetype")) command += " && zip -qX0 " + shellQuote(archive) + " mimetype";
    std::string rest;
    for (const auto& [name, bytes] : files)
        if (name != "mimetype") rest += " " + shellQuote(name);
    if (!rest.empty()) command += " && zip -qrX " + shellQuote(archive) + rest;
    ASSERT_EQ(run(command), 0) << command;
}

class EpubTest : public AppHomeTest {
protected:
    // A record for the book file `name` zipped from `files` into the caches folder.
    std::shared_ptr<EMBook> bookFrom(const std::string& name, const BookFiles& files)
    {
        zipBook(caches() + "/" + name, files);
        return EMBook::initWithFilePath(name);
    }
};

} // namespace lumentra::test
