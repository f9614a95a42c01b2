/*
 * Turns a file's raw bytes into UTF-16 text or refuses them whole. The bytes are read first, then
 * a leading byte-order mark picks the decoder, with UTF-8 as the fallback. Both paths are strict:
 * one malformed sequence or unpaired surrogate gives nothing rather than a text with replacement
 * characters.
 */
#include "foundation/TextFile.h"

#include "foundation/FileManager.h"
#include "foundation/Text.h"

namespace lumentra::fnd {

namespace {

enum class ByteOrder { Little, Big };

std::optional<std::u16string> decodeUtf16(std::string_view bytes, ByteOrder order)
{
    if (bytes.size() % 2 != 0) return std::nullopt;
    std::u16string text;
    text.reserve(bytes.size() / 2);
    for (size_t i = 0; i < bytes.size(); i += 2) {
        // Going through unsigned char keeps a byte of 0x80 or more from spreading its sign into
        // the unit's upper half. Little-endian 3D 04 gives 0x3D | 0x04 << 8 = 0x043D.
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        text += order == ByteOrder::Little ? char16_t(first | second << 8) : char16_t(first << 8 | second);
    }
    // Every surrogate must be one of a pair.
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return std::nullopt;
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return std::nullopt;
        }
    }
    return text;
}

} // namespace

std::optional<std::u16string> decodeTextDetectingEncoding(std::string_view bytes)
{
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    else if (bytes.starts_with("\xFF\xFE"))
        return decodeUtf16(bytes.substr(2), ByteOrder::Little);
    else if (bytes.starts_with("\xFE\xFF"))
        return decodeUtf16(bytes.substr(2), ByteOrder::Big);
    // Checked first because toUtf16 never fails: it would turn bad sequences into U+FFFD.
    if (!isValidUtf8(bytes)) return std::nullopt;
    return toUtf16(bytes);
}

std::optional<std::u16string> stringWithContentsOfFile(const std::string& path)
{
    const std::optional<Data> bytes = FileManager::defaultManager().contentsAtPath(path);
    if (!bytes) return std::nullopt;
    return decodeTextDetectingEncoding(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

} // namespace lumentra::fnd
