// The book XML reader, the chapter parser and the notes reader over any bytes: no crash, no leak, and a parsed
// chapter whose positions all lie inside its text.
#include "engine/chapter/epubFootnotesParser.h"
#include "engine/chapter/epubImage.h"
#include "engine/chapter/epubTagNode.h"
#include "engine/chapter/epubXMLParser.h"
#include "foundation/Log.h"
#include "foundation/xml/XMLParser.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace lumentra;

namespace {

void require(bool condition)
{
    if (!condition) abort();
}

void checkNode(const epubNode& node, size_t textLength)
{
    fnd::Range range = node.range();
    require(range.location <= textLength && range.length <= textLength - range.location);
    for (const auto& child : node.children()) {
        require(child->parent() == &node);
        checkNode(*child, textLength);
    }
}

void checkChapter(const epubXMLParser& chapter)
{
    if (!chapter.text()) return;
    const std::u16string& text = *chapter.text();
    for (const auto& anchor : chapter.anchors()) require(anchor.second <= text.size());
    for (const auto& link : chapter.footnotes())
        require(link.first.location <= text.size() && link.first.length <= text.size() - link.first.location);
    for (const auto& image : chapter.images())
        require(image->textPosition() < text.size() && text[image->textPosition()] == 0xFFFD);
    if (chapter.rootNode()) checkNode(*chapter.rootNode(), text.size());
}

// One book folder for the whole run; each input becomes its chapter file.
const std::string& bookFolder()
{
    // Never destroyed, so that the exit handler that removes the folder can still name it.
    static const std::string* folder = new std::string([] {
        char name[] = "/tmp/fuzz_xmlchapter.XXXXXX";
        std::string made = mkdtemp(name);
        std::string meta = made + "/META-INF";
        mkdir(meta.c_str(), 0700);
        if (FILE* container = fopen((meta + "/container.xml").c_str(), "w")) fclose(container);
        return made;
    }());
    static const int removal = std::atexit([] { std::filesystem::remove_all(*folder); });
    (void)removal;
    return *folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fnd::setLogLevel(fnd::LogLevel::Off);
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string path = bookFolder() + "/chapter.xhtml";
    if (FILE* file = fopen(path.c_str(), "wb")) {
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
    }

    if (auto chapter = epubXMLParser::createUnstyled(path, gfx::Size(600, 800), 16)) checkChapter(*chapter);
    epubFootnotesParser::create(path);
    for (auto processing : { fnd::NamespaceProcessing::Off, fnd::NamespaceProcessing::On }) {
        fnd::XMLParser parser(bytes);
        parser.setShouldProcessNamespaces(processing);
        parser.parse();
    }
    return 0;
}
