#pragma once
// Small chapters written by the tests, and picture files of a given size.
#include <string>

#include "support/TestSupport.h"

namespace lumentra::test {

// A book folder with "META-INF/container.xml", so that it counts as an unzipped EPUB.
class BookFolder {
public:
    BookFolder();
    const std::string& path() const { return m_dir.path(); }
    // Writes a file under the book folder (folders made as needed) and answers its full path.
    std::string write(const std::string& relativePath, const std::string& bytes) const;
    // An XHTML chapter around `body` ("<body>" included by the caller when wanted).
    std::string chapter(const std::string& relativePath, const std::string& inside) const;

private:
    TempDir m_dir;
};

// The header of a PNG, GIF or JPEG picture of the given pixel size (enough for a header reader, not a decoder).
std::string pngHeader(unsigned width, unsigned height);
std::string gifHeader(unsigned width, unsigned height);
std::string jpegHeader(unsigned width, unsigned height);

} // namespace lumentra::test
