#pragma once
// One chapter file (an EPUB's XHTML chapter, or a section or notes file of a converted FB2 book) turned into what
// layout needs: the plain text, the element tree over it, the position of every element id, the links with the
// range of their text, the pictures in text order, the title, and the style sheet and inline style.
//
// The plain text: "\n" ends every paragraph, U+FFFD stands where a picture is, three no-break spaces in a row
// read "\t", and runs of white space between elements shrink to one space. Positions count UTF-16 code units.
// A "style" element inside the body is no text: it is cut out and kept as the inline style.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/xml/QVXMLParserDelegate.h"
#include "foundation/Range.h"
#include "graphics/Size.h"
#include "text/Forward.h"

namespace lumentra {

class ChapterStyler;
class epubImage;
class epubTagNode;
class epubXMLParserDelegate;

// Link ranges in text order.
struct RangeOrder {
    bool operator()(const fnd::Range& a, const fnd::Range& b) const
    {
        return a.location != b.location ? a.location < b.location : a.length < b.length;
    }
};

class epubXMLParser final : private QVXMLParserDelegate {
public:
    using Anchors = std::map<std::string, size_t>;
    using Footnotes = std::map<fnd::Range, std::string, RangeOrder>;
    using Images = std::vector<std::shared_ptr<epubImage>>;

    // No chapter file larger than this is read: its text, tree and layout would take memory without bound.
    static constexpr uintmax_t kMaxChapterFileSize = uintmax_t(8) << 20;
    // The element tree goes no deeper than this (XML readers commonly stop at 256 levels). Deeper elements still
    // break lines and paragraphs but open no node, so that the work over ancestors and nested ranges stays in
    // proportion to the chapter.
    static constexpr int kMaxElementDepth = 256;

    // Parses the file at once, then has `styler` style it (the styler must outlive the call; it is not kept).
    // Null for an empty path; a file that is not well formed, or larger than kMaxChapterFileSize, gives a
    // parser whose `failed` is set and whose `failure` says why, and is not styled. Links and pictures resolve only
    // inside `bookFolder`; when it is empty, the book folder is the nearest folder above the chapter that holds
    // "META-INF/container.xml", else the chapter's own folder. The delegate (not owned) hears of the end of the parse,
    // after the styling.
    static std::unique_ptr<epubXMLParser> create(const std::string& path, gfx::Size targetSize, float baseFontSize,
        const ChapterStyler& styler, const std::string& bookFolder = {}, epubXMLParserDelegate* delegate = nullptr);
    // As `create`, without a styler: text, tree, anchors, links and pictures only; `attributedText` stays null.
    static std::unique_ptr<epubXMLParser> createUnstyled(const std::string& path, gfx::Size targetSize,
        float baseFontSize, const std::string& bookFolder = {}, epubXMLParserDelegate* delegate = nullptr);
    ~epubXMLParser() override;

    // The absolute path of the chapter file and of its book folder.
    const std::string& xmlPath() const { return m_xmlPath; }
    const std::string& bookFolder() const { return m_bookFolder; }
    gfx::Size targetSize() const { return m_targetSize; }
    float baseFontSize() const { return m_baseFontSize; }

    // The chapter's plain text; null when the parse stopped before the end of the document.
    const std::u16string* text() const;
    // The "body" element's node; null for a chapter without a body.
    const std::shared_ptr<epubTagNode>& rootNode() const { return m_rootNode; }
    // Element id to the position of the element's first character.
    const Anchors& anchors() const { return m_anchors; }
    // The range of each link's text to its target: the "href" as written, and "file#id" for an "#id" of this
    // file. Only links into the book folder are kept.
    const Footnotes& footnotes() const { return m_footnotes; }
    const Images& images() const { return m_images; }
    const std::optional<std::u16string>& chapterTitle() const { return m_chapterTitle; }
    // The "href" of the chapter's style sheet link, as written.
    const std::optional<std::string>& cssFile() const { return m_cssFile; }
    // The text of the chapter's last "style" element of type "text/css".
    const std::optional<std::u16string>& inlineStyle() const { return m_inlineStyle; }
    // An error was reported while parsing, or the file was not read.
    bool failed() const { return m_failed; }
    // The parse reached the end of its document: not after an error, nor after `abortLoading`.
    bool isReady() const { return !m_parsing.load(); }
    // Stops the parse at the next end of an element; the chapter then has no text. Safe from any thread.
    void abortLoading() { m_abort.store(true); }
    epubXMLParserDelegate* delegate() const { return m_delegate; }
    // The text of the named entities this parser answers itself; any other unknown name reads as nothing.
    static const std::map<std::string, std::u16string>& entityMap();
    // Why, in words (libxml2's message and the line); empty while nothing failed.
    const std::string& failure() const { return m_failure; }
    // The text with the attributes its styler gave it; null for an unstyled parser, a failed parse, or until the
    // styler styles the chapter.
    const std::shared_ptr<const txt::AttributedString>& attributedText() const { return m_attributedText; }
    void setAttributedText(std::shared_ptr<const txt::AttributedString> text) { m_attributedText = std::move(text); }
    // For a styler that styles in place: a new attributed text of the chapter's text, without attributes, set as the
    // chapter's attributed text. The first one takes the text over, so that it is not kept twice (`text` then reads
    // it there, whatever attributed text is set later). Null without text.
    std::shared_ptr<txt::AttributedString> startAttributedText();

    // The first picture at or after the position; null when none.
    std::shared_ptr<epubImage> firstImageFromPosition(size_t position) const;
    // The first picture whose position p has location <= p <= location + length (the end included); null when none.
    std::shared_ptr<epubImage> firstImageInCFRange(size_t location, size_t length) const;
    // For an element with a "float" property: "left" floats its pictures left (1), "right" right (2), anything else
    // not at all (0); every picture at a position p with location <= p <= location + length.
    void setImageFloating(std::string_view floatValue, fnd::Range range);

    // The file and the fragment that a link target (a value of `footnotes`) leads to, inside the book folder.
    struct LinkTarget {
        std::string file;
        std::optional<std::string> fragment;
    };
    std::optional<LinkTarget> resolveLink(const std::string& target) const;

private:
    epubXMLParser(std::string path, gfx::Size targetSize, float baseFontSize, std::string bookFolder);
    static std::unique_ptr<epubXMLParser> make(const std::string& path, gfx::Size targetSize, float baseFontSize,
        const ChapterStyler* styler, const std::string& bookFolder, epubXMLParserDelegate* delegate);
    void parse(const ChapterStyler* styler);

    void didStartElement(QVXMLParser&, const std::string& elementName, const fnd::XMLAttributes&) override;
    void didEndElement(QVXMLParser&, const std::string& elementName) override;
    void foundCharacters(QVXMLParser&, std::string_view characters) override;
    void parseErrorOccurred(QVXMLParser&, const fnd::Error&) override;
    std::string resolveExternalEntityName(QVXMLParser&, const std::string& name) override;
    void parserDidEndDocument(QVXMLParser&) override;

    void flushCharacters();
    void settleRun(size_t start);
    void paragraphBreak();
    // False when the tree is as deep as it may go: no node was opened.
    bool push(const std::string& nodeName, const fnd::XMLAttributes& attributes);
    void pop();
    void startBody(const fnd::XMLAttributes& attributes);
    std::u16string textFrom(size_t start) const;
    Images::const_iterator firstImageAtOrAfter(size_t position) const;

    std::string m_xmlPath;
    std::string m_bookFolder;
    gfx::Size m_targetSize;
    float m_baseFontSize;

    std::u16string m_rawText;
    std::string m_pendingCharacters;
    std::optional<std::u16string> m_text;
    std::shared_ptr<epubTagNode> m_rootNode;
    epubTagNode* m_currentNode = nullptr;
    int m_depth = 0; // nodes open below the root
    int m_unopened = 0; // elements open past kMaxElementDepth that opened no node
    // Every node made, so that nodes outside the tree (before the body) live as long as the parser.
    std::vector<std::shared_ptr<epubTagNode>> m_nodes;
    int m_nextNodeId = 0;

    Anchors m_anchors;
    Footnotes m_footnotes;
    size_t m_footnoteStartIndex = 0;
    std::optional<std::string> m_footnoteHref;
    Images m_images;
    std::optional<std::u16string> m_chapterTitle;
    size_t m_chapterTitlePos = 0;
    std::optional<std::string> m_cssFile;
    std::optional<std::u16string> m_inlineStyle;
    size_t m_styleStartPos = 0;
    bool m_inlineStyleIsValid = false;
    // Depth of the "style" element being read inside the body; what it holds is style, not chapter.
    int m_bodyStyleDepth = 0;
    bool m_failed = false;
    std::atomic<bool> m_parsing { false };
    std::atomic<bool> m_abort { false };
    epubXMLParserDelegate* m_delegate = nullptr;
    std::string m_failure;
    std::shared_ptr<const txt::AttributedString> m_attributedText;
    // The attributed text that took the text over (see startAttributedText).
    std::shared_ptr<const txt::AttributedString> m_textHolder;
};

} // namespace lumentra
