/*
 * Recognizes a picture by its leading bytes, not its file name, and then reads the size from where
 * that format keeps it. Both public functions wrap their input in a ByteSource and hand it to
 * sizeOf, which picks one format reader. Every read names an absolute offset and either fills the
 * buffer or fails, so a truncated picture ends in no size instead of a partial one.
 */
#include "engine/chapter/ImageHeader.h"

#include <cstdint>
#include <cstdio>
#include <memory>

namespace lumentra {

namespace {

// Reads a file front to back with skips, without loading it whole (a JPEG's size follows its metadata).
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Fills `out` with exactly `count` bytes from `offset`; false when the data ends first.
    virtual bool read(uint64_t offset, uint8_t* out, size_t count) = 0;
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes)
        : m_bytes(bytes)
    {
    }
    bool read(uint64_t offset, uint8_t* out, size_t count) override
    {
        // The offset is tested first so that the subtraction can't wrap around. With 10 bytes, a
        // read of 4 at offset 8 fails, as only 2 remain.
        if (offset > m_bytes.size() || m_bytes.size() - offset < count) return false;
        for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(m_bytes[offset + i]);
        return true;
    }

private:
    std::string_view m_bytes;
};

class FileSource final : public ByteSource {
public:
    explicit FileSource(FILE* file)
        : m_file(file)
    {
    }
    bool read(uint64_t offset, uint8_t* out, size_t count) override
    {
        // Seeking past the end can succeed; it is then the short count from fread that reports the
        // missing data.
        if (fseeko(m_file, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
        return fread(out, 1, count, m_file) == count;
    }

private:
    FILE* m_file;
};

uint32_t bigEndian(const uint8_t* p, int bytes)
{
    uint32_t value = 0;
    // Each step moves the earlier bytes up by eight bits: 0x01, 0x2C gives 1 * 256 + 44 = 300.
    for (int i = 0; i < bytes; ++i) value = (value << 8) | p[i];
    return value;
}

std::optional<gfx::Size> sized(uint32_t width, uint32_t height)
{
    // A zero side counts as no size, so callers never get an empty one from here.
    if (width == 0 || height == 0) return std::nullopt;
    return gfx::Size(width, height);
}

std::optional<gfx::Size> pngSize(ByteSource& source)
{
    // Signature, then the IHDR chunk: length, type, width and height (big-endian).
    uint8_t header[24];
    if (!source.read(0, header, sizeof header)) return std::nullopt;
    static const uint8_t ihdr[4] = { 'I', 'H', 'D', 'R' };
    // The chunk type sits at offset 12, after the 8-byte signature and the 4-byte length; width
    // and height follow at 16 and 20.
    for (int i = 0; i < 4; ++i)
        if (header[12 + i] != ihdr[i]) return std::nullopt;
    return sized(bigEndian(header + 16, 4), bigEndian(header + 20, 4));
}

std::optional<gfx::Size> gifSize(ByteSource& source)
{
    // The logical screen descriptor follows the six-byte signature (little-endian).
    uint8_t screen[4];
    if (!source.read(6, screen, sizeof screen)) return std::nullopt;
    // The low byte comes first here: 0x2C, 0x01 is 300.
    return sized(screen[0] | (screen[1] << 8), screen[2] | (screen[3] << 8));
}

bool isStartOfFrame(uint8_t marker)
{
    // SOF0–SOF15 but DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

std::optional<gfx::Size> jpegSize(ByteSource& source)
{
    // Starts behind the two-byte start-of-image marker that sizeOf has already matched.
    uint64_t at = 2;
    // Segments are at most 64 KiB each; a size after this many is not worth looking for.
    for (int segments = 0; segments < 4096; ++segments) {
        uint8_t byte;
        if (!source.read(at, &byte, 1)) return std::nullopt;
        if (byte != 0xFF) return std::nullopt;
        uint8_t marker = 0xFF;
        // Any number of 0xFF fill bytes may precede the marker code, so this steps on until
        // another value appears.
        while (marker == 0xFF) {
            if (!source.read(++at, &marker, 1)) return std::nullopt;
        }
        ++at;
        // Markers without a length.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;
        // The image ends or its scan data begins, and no frame header came before it.
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;
        uint8_t length[2];
        if (!source.read(at, length, 2)) return std::nullopt;
        uint32_t segmentLength = bigEndian(length, 2);
        // The length counts its own two bytes, so a smaller value is malformed, and zero would
        // leave `at` on the length field.
        if (segmentLength < 2) return std::nullopt;
        if (isStartOfFrame(marker)) {
            // Length, precision, height, width.
            uint8_t frame[5];
            if (!source.read(at + 2, frame, sizeof frame)) return std::nullopt;
            // The frame stores height before width, so the two are swapped back here.
            return sized(bigEndian(frame + 3, 2), bigEndian(frame + 1, 2));
        }
        // `at` stands on the length field: a segment marked at 2 has its length at 4, and a length
        // of 16 leads to the next marker at 20.
        at += segmentLength;
    }
    return std::nullopt;
}

std::optional<gfx::Size> sizeOf(ByteSource& source)
{
    uint8_t magic[8];
    // The prefix is read in growing steps, as a read fails when the data is shorter than asked
    // for.
    if (!source.read(0, magic, 3)) return std::nullopt;
    if (magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF) return jpegSize(source);
    if (!source.read(0, magic, 6)) return std::nullopt;
    if (magic[0] == 'G' && magic[1] == 'I' && magic[2] == 'F' && magic[3] == '8' && (magic[4] == '7' || magic[4] == '9')
        && magic[5] == 'a')
        return gifSize(source);
    static const uint8_t png[8] = { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A };
    if (!source.read(0, magic, 8)) return std::nullopt;
    for (int i = 0; i < 8; ++i)
        if (magic[i] != png[i]) return std::nullopt;
    return pngSize(source);
}

struct FileCloser {
    void operator()(FILE* file) const { fclose(file); }
};

} // namespace

std::optional<gfx::Size> imagePixelSize(std::string_view bytes)
{
    MemorySource source(bytes);
    return sizeOf(source);
}

std::optional<gfx::Size> imagePixelSizeOfFile(const std::string& path)
{
    std::unique_ptr<FILE, FileCloser> file(fopen(path.c_str(), "rb"));
    if (!file) return std::nullopt;
    // The source only borrows the handle; `file` outlives it and closes the handle on return.
    FileSource source(file.get());
    return sizeOf(source);
}

} // namespace lumentra
