/*
 * Converts an FB2 book in two parses by one reader: the first gathers the ids, the second drives
 * the delegate methods, which build one output file at a time and hand it to the staging folder.
 * The start of a section or of the notes body first stores any file still open, and each stored
 * section adds a contents entry. Errors met during the parse are only flagged; convert() turns
 * them into an exception after the reader returns. It then settles the cover, numbers the entries
 * and writes the contents list last.
 */
#include "engine/fb2/fb2MainParser.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "engine/book/EMBook.h"
#include "engine/book/InvalidBookException.h"
#include "engine/book/epubContentsElement.h"
#include "engine/fb2/FB2Names.h"
#include "engine/fb2/FB2StagingFolder.h"
#include "engine/xml/QVXMLParser.h"
#include "foundation/Log.h"
#include "foundation/PropertyList.h"
#include "foundation/Text.h"
#include "foundation/xml/XMLAttributes.h"
#include "util/codec/YAJL_PXBase64.h"

namespace lumentra {

namespace {

InvalidBookException openFailure()
{
    return InvalidBookException::withReason(fb2::kOpenFailureReason);
}

// The read order serves as the number too, written as text. The index is left to convert(), which
// sets it once the list is complete.
std::shared_ptr<epubContentsElement> entry(int readOrder, int level, const std::string& fileName, std::string title)
{
    auto element = epubContentsElement::element();
    element->setNumber(fnd::format("%d", readOrder));
    element->setReadOrder(readOrder);
    element->setLevel(level);
    element->setFileName(fileName);
    element->setTitle(std::move(title));
    return element;
}

} // namespace

fb2MainParser::fb2MainParser(const EMBook& book, FB2StagingFolder& output)
    : m_output(output)
    , m_bookHasCover(!book.coverPath().empty())
{
    convert(book.filePath());
}

fb2MainParser::~fb2MainParser() = default;

void fb2MainParser::convert(const std::string& bookFile)
{
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(bookFile, error);
    // A size that cannot be read is let through here; only a known size above the limit stops the
    // book at this point.
    if (!error && size > kMaxBookFileSize) {
        fnd::logf(fnd::LogLevel::Error, "%s is not read: it holds %ju bytes, more than the %ju an FB2 book may hold",
            bookFile.c_str(), size, kMaxBookFileSize);
        throw openFailure();
    }
    // One read of the book for both passes: the ids first, as links may point ahead of themselves.
    QVXMLParser reader(bookFile);
    reader.setResolveExternalEntities(false);
    m_allAnchors.parseFb2(reader);
    // Set after the anchor pass, so the conversion callbacks run during the second parse, when the
    // ids are already gathered.
    reader.setDelegate(this);
    // Held only while the parse runs, so that write() and writeSection() can stop it. The reader
    // is a local object, and storeContents() later writes with no parse to abort.
    m_xmlParser = &reader;
    m_sectionIndex = 1;
    reader.parse();
    m_xmlParser = nullptr;

    // A book that is not read to its end would open shortened.
    if (m_failed || m_writeFailed) throw openFailure();
    // Comes after the failure check, so a book that breaks off before its first section reports
    // the open failure and not a bad table of contents.
    if (m_contents.empty()) throw InvalidBookException::withKey(InvalidBookKey::BadToc);

    // The reserve is used only now, because an image with the "cover" prefix may come after any
    // other image.
    if (!m_bookHasCover && !m_coverImageName && m_reservedImageFileName) m_coverImageName = m_reservedImageFileName;

    std::set<int32_t> readOrders;
    for (size_t i = 0; i < m_contents.size(); ++i) {
        m_contents[i]->setIndex(static_cast<int32_t>(i));
        m_contents[i]->setSharesFileWithOtherChapters(false);
        // insert() gives false for a read order already present: sections 1 and 2 with notes at 3
        // pass, a second 3 would stop the conversion.
        if (!readOrders.insert(m_contents[i]->readOrder()).second)
            throw InvalidBookException::withKey(InvalidBookKey::TocReadOrderCheckFail);
    }
    // Every open reads the description for the title and author: without one the book could never open.
    if (!m_wroteDescription) throw openFailure();
    storeContents();
    if (m_writeFailed) throw openFailure();
}

void fb2MainParser::storeContents()
{
    fnd::Array records;
    records.reserve(m_contents.size());
    for (const auto& element : m_contents) records.push_back(element->dictionary());
    std::optional<fnd::Data> bytes
        = fnd::dataFromPropertyList(fnd::Value::array(std::move(records)), fnd::PropertyListFormat::XML);
    // write() flags its own failure; setting the flag here also covers a list that cannot be
    // serialized.
    if (!bytes || !write(fb2::kContentsFile, std::string(bytes->begin(), bytes->end()))) m_writeFailed = true;
}

std::string fb2MainParser::mapFB2ElementName(const std::string& name) const
{
    static const std::pair<const char*, const char*> names[] = {
        { "image", "img" },
        { "title", "h3" },
        { "subtitle", "h4" },
        { "epigraph", "blockquote" },
        { "annotation", "blockquote" },
        { "poem", "blockquote" },
        { "cite", "blockquote" },
        { "empty-line", "br" },
        { "strong", "b" },
        { "emphasis", "em" },
        { "v", "p" },
    };
    // Sections of the notes share one file and become plain blocks in it; elsewhere a section
    // element heads a file of its own.
    if (name == "section") return m_parsingNotes ? "div" : "section";
    for (const auto& [from, to] : names)
        if (name == from) return to;
    // Names without a counterpart in the table, such as "p", pass through unchanged.
    return name;
}

FB2Output::Attributes fb2MainParser::mapAttributes(
    const std::string& element, const fnd::XMLAttributes& attributes) const
{
    FB2Output::Attributes mapped;
    mapped.reserve(attributes.size());
    const bool isImage = element == "image";
    const bool isLink = element == "a";
    for (const auto& [key, value] : attributes) {
        if (key != "l:href" || !(isImage || isLink)) {
            mapped.emplace_back(key, value);
        } else if (isImage) {
            // "#pic.jpg" becomes "pic.jpg", the name under which writeImage() stores the binary
            // with that id.
            mapped.emplace_back("src", fnd::replaceAll(value, "#", ""));
        } else if (attributes.get("type") == "note") {
            mapped.emplace_back("href", fb2::kNotesFile + value);
        } else {
            // "#ch2" is looked up as "ch2"; a value that does not begin with "#" is passed on
            // whole, with any "#" inside it kept.
            std::string anchor = fnd::hasPrefix(value, "#") ? fnd::replaceAll(value, "#", "") : value;
            mapped.emplace_back("href", m_allAnchors.fullHrefForAnchor(anchor));
        }
    }
    return mapped;
}

void fb2MainParser::openOutput(FB2Output::Kind kind)
{
    m_sectionString.emplace(kind);
    // The first file gets serial 1, which leaves 0 free to mark elements whose start tag went to
    // no file.
    ++m_outputSerial;
}

// The open file's text, closed; nothing when no file is open.
std::optional<std::string> fb2MainParser::finishOutput()
{
    if (!m_sectionString) return std::nullopt;
    std::string text = m_sectionString->finish();
    m_sectionString.reset();
    return text;
}

void fb2MainParser::closeOpenSection()
{
    if (m_sectionString) writeSection();
}

void fb2MainParser::writeSection()
{
    std::optional<std::string> text = finishOutput();
    // A parent whose file was closed by a nested section has nothing open at its own end tag, so
    // it gets no second entry.
    if (!text) return;
    // Checked before the write, so the section over the limit leaves no file. The flag makes
    // convert() throw once the parse has stopped.
    if (m_contents.size() >= kMaxContentsEntries) {
        fnd::logf(fnd::LogLevel::Error, "the book holds more than %zu sections", kMaxContentsEntries);
        m_failed = true;
        if (m_xmlParser) m_xmlParser->abortParsing();
        return;
    }
    const std::string name = fb2::sectionFileName(m_sectionIndex);
    if (!write(name, *text)) return;
    // Every section starts and ends a level, so the level never drops below the top; the guard keeps a
    // book that the reader cut short from giving a negative one.
    m_contents.push_back(
        entry(m_sectionIndex, std::max(m_sectionLevel, 0), name, m_sectionTitle ? *m_sectionTitle : name));
    ++m_sectionIndex;
}

void fb2MainParser::writeNotes()
{
    if (std::optional<std::string> text = finishOutput(); text && write(fb2::kNotesFile, *text))
        m_contents.push_back(
            entry(m_sectionIndex, 0, fb2::kNotesFile, m_sectionTitle ? *m_sectionTitle : fb2::kNotesTitle));
    // The notes take a read order of their own, so that the sections of a later body (comments) do not
    // collide with it.
    ++m_sectionIndex;
}

void fb2MainParser::writeImage()
{
    const std::string& name = *m_imageFileName;
    // The id becomes a file name: only a plain name of its own, so that no book can write outside its folder
    // or over the folder's own files.
    if (!fb2::isWritableImageName(name)) {
        fnd::logf(fnd::LogLevel::Warning, "FB2 image id %s names no file of its own; skipped", name.c_str());
        return;
    }
    std::optional<fnd::Data> bytes = YAJL_PXBase64::decodeString(*m_imageBase64String);
    if (!bytes) {
        fnd::logf(fnd::LogLevel::Warning, "FB2 image %s is not base64; skipped", name.c_str());
        return;
    }
    // Calls the folder directly and not write(): a lost picture is only logged, while write()
    // would mark the whole conversion as failed and stop the parse.
    if (!m_output.writeFile(name, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()))) {
        fnd::logf(fnd::LogLevel::Warning, "FB2 image %s cannot be written; skipped", name.c_str());
        return;
    }
    if (!hasImageSuffix(name)) return;
    // In a book without a cover path, an image lacking the prefix goes into reserve and a later
    // one with it still becomes the cover. Once a cover is set, further images change nothing.
    if (!m_coverImageName && fnd::hasPrefix(name, "cover"))
        m_coverImageName = name;
    else if (!m_bookHasCover && !m_coverImageName && !m_reservedImageFileName)
        m_reservedImageFileName = name;
}

bool fb2MainParser::write(const std::string& name, const std::string& bytes)
{
    if (m_output.writeFile(name, bytes)) return true;
    fnd::logf(fnd::LogLevel::Error, "FB2 conversion cannot write %s", name.c_str());
    m_writeFailed = true;
    if (m_xmlParser) m_xmlParser->abortParsing();
    return false;
}

void fb2MainParser::didStartElement(QVXMLParser&, const std::string& elementName, const fnd::XMLAttributes& attributes)
{
    // Must come before the tests below, which depend on m_parsingNotes: inside the notes body
    // sections open no file and only the first title is taken.
    if (fb2::isNotesBody(elementName, attributes)) {
        closeOpenSection();
        openOutput(FB2Output::Kind::Notes);
        m_parsingNotes = true;
        m_waitingNotesTitle = true;
    }
    if (elementName == "section" && !m_parsingNotes) {
        closeOpenSection();
        openOutput(FB2Output::Kind::Section);
        // Raised after the parent is stored, so each file gets its own level: from -1 the first
        // section rises to 0 and is stored with 0, and one nested in it gets 1.
        ++m_sectionLevel;
    } else if (elementName == "description") {
        openOutput(FB2Output::Kind::Description);
    } else if (elementName == "title" && (!m_parsingNotes || m_waitingNotesTitle)) {
        m_sectionTitle.emplace();
        m_waitingForSectionTitle = true;
        m_waitingNotesTitle = false;
    }

    const std::string mappedName = mapFB2ElementName(elementName);
    if (m_sectionString) {
        m_sectionString->appendStartTag(mappedName, mapAttributes(elementName, attributes));
        m_openElements.push_back({ mappedName, m_outputSerial });
    } else {
        // Elements outside any file are pushed as well, so that each end tag pops the entry of its
        // own start tag.
        m_openElements.push_back({ mappedName, 0 });
    }

    if (elementName == "binary") {
        const std::string* id = attributes.find("id");
        // Without an id there is no file name, so both stay empty and no image text is collected.
        m_imageFileName = id ? std::optional(*id) : std::nullopt;
        m_imageBase64String = id ? std::optional(std::string()) : std::nullopt;
    }
}

void fb2MainParser::didEndElement(QVXMLParser&, const std::string& elementName)
{
    // Runs before the file is stored below, so that the end tag of the section itself still gets
    // into its text.
    if (!m_openElements.empty()) {
        // Only the file that holds the start tag gets the end tag.
        if (m_sectionString && m_openElements.back().serial == m_outputSerial) m_sectionString->appendEndTag();
        m_openElements.pop_back();
    }

    if (elementName == "section" && !m_parsingNotes) {
        writeSection();
        // Lowered after the store, which needs the section's own level, and also when no file was
        // open, to match the rise at the start tag.
        --m_sectionLevel;
    } else if (elementName == "description" && m_sectionString) {
        if (write(fb2::kDescriptionFile, *finishOutput())) m_wroteDescription = true;
    } else if (elementName == "title") {
        m_waitingForSectionTitle = false;
    } else if (elementName == "body" && m_parsingNotes) {
        writeNotes();
        m_parsingNotes = false;
    }

    if (elementName == "binary") {
        if (m_imageBase64String && m_imageFileName) writeImage();
        // A binary ends its text here, so no later text of the book joins it.
        m_imageFileName.reset();
        m_imageBase64String.reset();
    }
}

void fb2MainParser::foundCharacters(QVXMLParser&, std::string_view characters)
{
    // The same piece can go to several places: title text is collected for the contents entry and
    // also written to the open file. Pieces are appended, as an element's text may arrive in
    // parts.
    if (m_waitingForSectionTitle) m_sectionTitle->append(characters);
    if (m_imageBase64String) m_imageBase64String->append(characters);
    if (m_sectionString) m_sectionString->appendText(characters);
}

void fb2MainParser::parseErrorOccurred(QVXMLParser&, const fnd::Error&)
{
    m_failed = true;
}

} // namespace lumentra
