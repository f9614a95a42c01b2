#pragma once
// What the notes manager reads of the opened book that owns it: the book (its folder keeps "marks.plist") and its
// contents in reading order. The book cache implements it, so that marks need not know how a book is opened.
#include <memory>
#include <vector>

namespace lumentra {

class EMBook;
class epubContentsElement;

using ContentsList = std::vector<std::shared_ptr<epubContentsElement>>;

class NotesOwner {
public:
    virtual const std::shared_ptr<EMBook>& currentBook() const = 0;
    virtual const ContentsList& contents() const = 0;

protected:
    ~NotesOwner() = default;
};

} // namespace lumentra
