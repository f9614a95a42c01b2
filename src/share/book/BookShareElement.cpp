/*
 * Builds share elements through three factories, each of which fills the book and one kind of
 * content and leaves the other fields empty or null, so that consumers can tell the kinds apart by
 * testing the fields.
 */
#include "share/book/BookShareElement.h"

namespace lumentra {

std::shared_ptr<BookShareElement> BookShareElement::elementWithText(
    const std::u16string& text, const std::shared_ptr<EMBook>& book)
{
    auto element = std::make_shared<BookShareElement>();
    element->m_selectedText = text;
    element->m_selectedBook = book;
    return element;
}

std::shared_ptr<BookShareElement> BookShareElement::elementWithImage(
    const std::shared_ptr<epubImage>& image, const std::shared_ptr<EMBook>& book)
{
    auto element = std::make_shared<BookShareElement>();
    element->m_selectedImage = image;
    element->m_selectedBook = book;
    return element;
}

// Picture and text stay unset, so a consumer that tests those two finds neither.
std::shared_ptr<BookShareElement> BookShareElement::elementWithChapter(
    const std::string& chapter, const std::shared_ptr<EMBook>& book)
{
    auto element = std::make_shared<BookShareElement>();
    element->m_readingChapter = chapter;
    element->m_selectedBook = book;
    return element;
}

} // namespace lumentra
