#pragma once
// What the settings stores need of a book: the title its per-book values are kept under. The book record
// implements it; the settings sit below the book record and never see the record itself.
#include <string>

namespace lumentra {

class EMAbstractBookProtocol {
public:
    virtual ~EMAbstractBookProtocol() = default;
    // The display title; "" for a book without one. Safe to call from any thread.
    virtual std::string bookName() const = 0;
    virtual void setBookName(const std::string& name) = 0;
    // The cover image's path, a "$BUNDLE$" resource name, or "" for none.
    virtual std::string coverPath() const = 0;
    virtual void setCoverPath(const std::string& path) = 0;
};

} // namespace lumentra
