#pragma once
// What the reader shares from a book: the selected passage or the selected picture, with the open book.
#include <memory>
#include <string>

namespace lumentra {

class EMBook;
class epubImage;

class BookShareElement {
public:
    static std::shared_ptr<BookShareElement> elementWithText(
        const std::u16string& text, const std::shared_ptr<EMBook>& book);
    static std::shared_ptr<BookShareElement> elementWithImage(
        const std::shared_ptr<epubImage>& image, const std::shared_ptr<EMBook>& book);
    static std::shared_ptr<BookShareElement> elementWithChapter(
        const std::string& chapter, const std::shared_ptr<EMBook>& book);

    const std::shared_ptr<EMBook>& selectedBook() const { return m_selectedBook; }
    // Empty for a picture.
    const std::u16string& selectedText() const { return m_selectedText; }
    // Null for a passage; the picture's src is the full path of its file.
    const std::shared_ptr<epubImage>& selectedImage() const { return m_selectedImage; }
    // Kept for the share sheet; nothing shares by chapter yet.
    const std::string& readingChapter() const { return m_readingChapter; }

private:
    std::shared_ptr<EMBook> m_selectedBook;
    std::u16string m_selectedText;
    std::shared_ptr<epubImage> m_selectedImage;
    std::string m_readingChapter;
};

} // namespace lumentra
