/*
 * Loads an FB2 book's contents list from its folder while the constructor runs, so the accessors
 * only hand out the stored result.
 */
#include "engine/fb2/fb2ContentsParser.h"

#include "engine/book/EMBook.h"
#include "engine/book/epubContentsElement.h"
#include "engine/fb2/FB2Names.h"
#include "foundation/PropertyList.h"
#include "foundation/Text.h"

namespace lumentra {

fb2ContentsParser::fb2ContentsParser(const EMBook& book)
{
    const std::string folder = book.bookFolder();
    std::optional<fnd::Value> list = fnd::readPropertyListFile(fnd::appendingPathComponent(folder, fb2::kContentsFile));
    if (list && list->isArray()) {
        for (const fnd::Value& record : list->asArray()) {
            if (!record.isDictionary()) continue;
            auto element = epubContentsElement::elementWithDictionary(record);
            // A record that gives no file name still joins the list, so test fileName() before
            // using it.
            if (element->fileName()) element->setFileName(fnd::appendingPathComponent(folder, *element->fileName()));
            m_contents.push_back(std::move(element));
        }
    }
    m_failed = m_contents.empty();
}

} // namespace lumentra
