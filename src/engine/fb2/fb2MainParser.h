#pragma once
// Converts an FB2 book into files that the rest of the engine reads like EPUB chapters: "section%d.xml" for each
// section outside the notes body (numbered from 1; a nested section starts a file of its own), "notes.xml" for
// the notes body, "description.xml", every embedded image under its id, and "contents.plist" with one entry
// per section file and one for the notes.
//
// FB2 elements become their XHTML-like counterparts ("title" → "h3", "emphasis" → "em", "image" → "img", …);
// image references become file names, note links "notes.xml#id", links to ids in the book "file#id".
// Everything is written into `outputFolder`; moving it into the book folder is the caller's.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/fb2/FB2Output.h"
#include "engine/fb2/fb2AnchorsExtracter.h"
#include "engine/xml/QVXMLParserDelegate.h"

namespace lumentra {

class EMBook;
class FB2StagingFolder;
class epubContentsElement;

class fb2MainParser final : private QVXMLParserDelegate {
public:
    // The book is read whole into memory, with its pictures: no book file larger than this is read.
    static constexpr uintmax_t kMaxBookFileSize = uintmax_t(256) << 20;

    // Converts the book file now. Raises InvalidBookException: "STRING_BADTOC" for a book without sections,
    // "STRING_TOC_READORDER_CHECK_FAIL" for two entries of one read order, and the FB2 failure reason when the
    // book is not well-formed XML, has no description, has more than kMaxContentsEntries sections, is larger than
    // kMaxBookFileSize, or a file cannot be written.
    fb2MainParser(const EMBook& book, FB2StagingFolder& output);
    ~fb2MainParser() override;

    const std::vector<std::shared_ptr<epubContentsElement>>& contents() const { return m_contents; }
    // The name of the image chosen as the book's cover, when the book had no cover path and an image qualified.
    const std::optional<std::string>& coverImageName() const { return m_coverImageName; }

private:
    void convert(const std::string& bookFile);
    void storeContents();

    void didStartElement(QVXMLParser&, const std::string& elementName, const fnd::XMLAttributes& attributes) override;
    void didEndElement(QVXMLParser&, const std::string& elementName) override;
    void foundCharacters(QVXMLParser&, std::string_view characters) override;
    void parseErrorOccurred(QVXMLParser&, const fnd::Error&) override;

    void openOutput(FB2Output::Kind kind);
    std::optional<std::string> finishOutput();
    void closeOpenSection();
    void writeSection();
    void writeNotes();
    void writeImage();
    bool write(const std::string& name, const std::string& bytes);

    std::string mapFB2ElementName(const std::string& name) const;
    FB2Output::Attributes mapAttributes(const std::string& element, const fnd::XMLAttributes& attributes) const;

    FB2StagingFolder& m_output;
    bool m_bookHasCover;
    fb2AnchorsExtracter m_allAnchors;
    QVXMLParser* m_xmlParser = nullptr;
    std::vector<std::shared_ptr<epubContentsElement>> m_contents;

    // The file being written, and the serial that tells its elements from those of files before it.
    std::optional<FB2Output> m_sectionString;
    unsigned m_outputSerial = 0;
    // The open elements of the book: the name written for each, and the serial of the file that holds its start
    // tag (0 when none did).
    struct OpenElement {
        std::string mappedName;
        unsigned serial;
    };
    std::vector<OpenElement> m_openElements;

    int m_sectionIndex = 1;
    int m_sectionLevel = -1;
    std::optional<std::string> m_sectionTitle;
    bool m_waitingForSectionTitle = false;
    bool m_parsingNotes = false;
    bool m_waitingNotesTitle = false;

    std::optional<std::string> m_imageFileName;
    std::optional<std::string> m_imageBase64String;
    std::optional<std::string> m_coverImageName;
    std::optional<std::string> m_reservedImageFileName;
    bool m_wroteDescription = false;

    bool m_failed = false; // the reader reported an error
    bool m_writeFailed = false;
};

} // namespace lumentra
