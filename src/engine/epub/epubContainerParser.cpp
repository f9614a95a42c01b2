/*
 * Does all its work in the constructor: parsing calls back into this object, and the callbacks
 * leave their findings in the members the getters return.
 */
#include "engine/epub/epubContainerParser.h"

#include "engine/book/InvalidBookException.h"
#include "engine/epub/EpubDescriptionFile.h"
#include "engine/epub/EpubHref.h"
#include "foundation/Text.h"
#include "foundation/xml/XMLAttributes.h"
#include "foundation/xml/XMLParser.h"

namespace lumentra {

// Two components come off: "/b/META-INF/container.xml" gives "/b". The folder must be set before
// parsing, since didStartElement resolves against it.
epubContainerParser::epubContainerParser(const std::string& path)
    : m_epubFolder(fnd::deletingLastPathComponent(fnd::deletingLastPathComponent(path)))
{
    std::optional<fnd::XMLParser> parser = openEpubDescriptionFile(path);
    if (!parser) throw InvalidBookException::withKey(InvalidBookKey::NoContainerXml);
    parser->setDelegate(this);
    parser->parse();
}

void epubContainerParser::didStartElement(fnd::XMLParser&, const std::string& elementName, const std::string&,
    const std::string&, const fnd::XMLAttributes& attributes)
{
    if (elementName != "rootfile") return;
    // A later rootfile replaces an earlier one, even when it leads nowhere.
    m_rootFile = resolveEpubHref(m_epubFolder, attributes.get("full-path"), m_epubFolder);
}

void epubContainerParser::parseErrorOccurred(fnd::XMLParser&, const fnd::Error&)
{
    // A rootfile found before the error stays set, so callers check failed() as well as
    // rootFile().
    m_failed = true;
}

} // namespace lumentra
