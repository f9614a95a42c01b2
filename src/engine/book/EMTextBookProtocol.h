#pragma once
// What the reading side needs of a book it shows as text: the reading settings it is drawn with, the chapter and
// offset of the saved position, and where its file and folder are. The book record implements it.
#include <string>

#include "engine/settings/EMAbstractBookProtocol.h"
#include "foundation/KeyedArchive.h"

namespace lumentra {

class EMTextBookProtocol : public EMAbstractBookProtocol {
public:
    virtual std::string fontName() const = 0;
    virtual void setFontName(const std::string& name) = 0;
    virtual double fontSize() const = 0;
    virtual void setFontSize(double size) = 0;
    // Characters of the saved chapter before the saved page.
    virtual long symbolOffset() const = 0;
    virtual void setSymbolOffset(long offset) = 0;
    // The `readOrder` of the chapter of the saved position; 0 when none was saved.
    virtual int chapterNumber() const = 0;
    virtual void setChapterNumber(int chapter) = 0;
    virtual fnd::ColorComponents textColor() const = 0;
    virtual void setTextColor(const fnd::ColorComponents& color) = 0;
    virtual fnd::ColorComponents bgColor() const = 0;
    virtual void setBgColor(const fnd::ColorComponents& color) = 0;
    // The full path of the book file.
    virtual std::string filePath() const = 0;
    // The full path of the book's own working folder.
    virtual std::string bookFolder() const = 0;
    virtual void setBookFolder(const std::string& folder) = 0;
    virtual std::string authorName() const = 0;
    virtual void setAuthorName(const std::string& name) = 0;
};

} // namespace lumentra
