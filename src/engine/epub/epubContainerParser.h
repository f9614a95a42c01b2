#pragma once
// Finds an unzipped EPUB's package file through its "META-INF/container.xml".
#include <optional>
#include <string>

#include "foundation/xml/XMLParserDelegate.h"

namespace lumentra {

class epubContainerParser : private fnd::XMLParserDelegate {
public:
    // Reads the container file at `path`. Raises InvalidBookException ("STRING_NO_CONTAINER_XML") when it
    // cannot be read; an XML error sets `failed` instead.
    explicit epubContainerParser(const std::string& path);

    // The full path of the package file: the last "rootfile" element's, when it names a file inside the book.
    const std::optional<std::string>& rootFile() const { return m_rootFile; }
    // The book's root folder: the parent of the container file's folder.
    const std::string& epubFolder() const { return m_epubFolder; }
    bool failed() const { return m_failed; }

private:
    void didStartElement(fnd::XMLParser&, const std::string& elementName, const std::string& namespaceURI,
        const std::string& qualifiedName, const fnd::XMLAttributes& attributes) override;
    void parseErrorOccurred(fnd::XMLParser&, const fnd::Error&) override;

    std::optional<std::string> m_rootFile;
    std::string m_epubFolder;
    bool m_failed = false;
};

} // namespace lumentra
