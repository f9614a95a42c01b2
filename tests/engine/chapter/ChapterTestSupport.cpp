/*
 * Writes small book folders and builds picture headers byte by byte for the chapter tests. A
 * folder lives in a temporary directory owned by its BookFolder, so the paths it answers are of
 * use only while that object exists. The picture functions return bytes and write nothing; a test
 * passes them on to a file or straight to the header reader.
 */
#include "ChapterTestSupport.h"

#include <filesystem>

namespace lumentra::test {

BookFolder::BookFolder()
{
    write("META-INF/container.xml", "<container/>");
}

std::string BookFolder::write(const std::string& relativePath, const std::string& bytes) const
{
    std::string path = m_dir.path() + "/" + relativePath;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    writeFile(path, bytes);
    return path;
}

std::string BookFolder::chapter(const std::string& relativePath, const std::string& inside) const
{
    return write(relativePath,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" "
        "\"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">\n<html xmlns=\"http://www.w3.org/1999/xhtml\">\n"
            + inside + "\n</html>\n");
}

namespace {

// Puts the highest of the wanted bytes first and drops what does not fit: 300 in 2 bytes gives 01
// 2C.
std::string bigEndian(unsigned value, int bytes)
{
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

} // namespace

// The width lands at byte 16 and the height at byte 20, after 8 bytes of signature, 4 of length
// and 4 of chunk name. 13 is the length of the IHDR data; the checksum is left as zero and not
// computed.
std::string pngHeader(unsigned width, unsigned height)
{
    return std::string("\x89PNG\r\n\x1a\n", 8) + bigEndian(13, 4) + "IHDR" + bigEndian(width, 4) + bigEndian(height, 4)
        + std::string("\x08\x02\x00\x00\x00", 5) + bigEndian(0, 4);
}

std::string gifHeader(unsigned width, unsigned height)
{
    std::string out = "GIF89a";
    // GIF stores sizes low byte first, so 300 becomes 2C 01.
    out += static_cast<char>(width & 0xFF);
    out += static_cast<char>(width >> 8);
    out += static_cast<char>(height & 0xFF);
    out += static_cast<char>(height >> 8);
    out += std::string("\x00\x00\x00", 3);
    return out;
}

std::string jpegHeader(unsigned width, unsigned height)
{
    // SOI, an APP1 segment to skip, a DHT (C4, no frame), then SOF2 with the size.
    std::string out("\xFF\xD8", 2);
    // A segment's length counts its own two bytes, hence 2 + 300. A reader that forgets this loses
    // its place before the next marker.
    out += std::string("\xFF\xE1", 2) + bigEndian(2 + 300, 2) + std::string(300, 'x');
    // The additional FF is a fill byte, which JPEG allows before a marker.
    out += std::string("\xFF\xFF\xC4", 3) + bigEndian(2 + 4, 2) + "abcd";
    // The length 17 is 2 for itself, 1 for precision, 2 + 2 for the size and 10 for the rest.
    // Height comes before width here, unlike in PNG and GIF.
    out += std::string("\xFF\xC2", 2) + bigEndian(17, 2) + std::string("\x08", 1) + bigEndian(height, 2)
        + bigEndian(width, 2) + std::string(10, '\0');
    return out;
}

} // namespace lumentra::test
