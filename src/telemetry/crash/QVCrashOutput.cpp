/*
 * Encoded fields go from qvcrash_field_encode into the output record's small buffer, and from
 * there to the descriptor through writeAll; a piece too large for the buffer goes straight out.
 * With a null output the encoder only measures, so a caller can learn a nested message's length
 * before writing it. An output has to be initialised first and closed last, because bytes still in
 * the buffer reach the file only through a flush. Failed system calls are reported by qvcrash_log,
 * which formats its line on the stack.
 */
#include "telemetry/crash/QVCrashOutput.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace lumentra {

namespace {

// Seven bits go into each byte, lowest first, and the high bit marks that more follow. 300 becomes
// AC 02: 300 | 0x80 cut to a byte is 0xAC, then 300 >> 7 is 2. `into` needs room for ten bytes,
// the length of a full 64-bit value.
size_t putVarint(uint8_t* into, uint64_t value)
{
    size_t count = 0;
    while (value >= 0x80) {
        into[count++] = uint8_t(value | 0x80);
        value >>= 7;
    }
    into[count++] = uint8_t(value);
    return count;
}

// Shifting picks the bytes by value, so the result does not depend on the machine's own byte
// order.
size_t putLittleEndian(uint8_t* into, uint64_t value, size_t bytes)
{
    for (size_t i = 0; i < bytes; ++i) into[i] = uint8_t(value >> (8 * i));
    return bytes;
}

bool writeAll(int fd, const uint8_t* bytes, size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, bytes, length);
        if (written < 0) {
            // An interruption before any byte was taken is not a failure: the same range is tried
            // again.
            if (errno == EINTR) continue;
            qvcrash_log("[QVCrashReport] Error occured writing to crash log: %s\n", strerrordesc_np(errno));
            return false;
        }
        // write(2) may take fewer bytes than asked, so the loop goes on with the rest.
        bytes += written;
        length -= size_t(written);
    }
    return true;
}

char* appendText(char* at, char* end, const char* text)
{
    while (*text && at < end) *at++ = *text++;
    return at;
}

// Digits come out lowest first, so they are collected and then copied backwards. The do loop
// yields "0" for zero, and 24 places hold the 20 decimal digits of the largest 64-bit value; a
// base below 10 could need more.
char* appendNumber(char* at, char* end, uint64_t value, bool negative, unsigned base)
{
    char digits[24];
    int count = 0;
    do {
        digits[count++] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value);
    if (negative && at < end) *at++ = '-';
    while (count > 0 && at < end) *at++ = digits[--count];
    return at;
}

} // namespace

// Has to count exactly as putVarint writes: 127 takes one byte, 128 takes two.
size_t qvcrash_varint_size(uint64_t value)
{
    size_t count = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++count;
    }
    return count;
}

void qvcrash_log(const char* format, ...)
{
    char line[128];
    char* at = line;
    char* end = line + sizeof line;
    va_list arguments;
    va_start(arguments, format);
    for (const char* f = format; *f && at < end; ++f) {
        // A percent sign that ends the format is copied as it is, which also keeps the switch
        // below from stepping onto the terminator.
        if (*f != '%' || !f[1]) {
            *at++ = *f;
            continue;
        }
        switch (*++f) {
        case 'd':
        case 'i': {
            const int value = va_arg(arguments, int);
            // Widened to 64 bits before the sign changes, since negating the smallest int would
            // overflow.
            at = appendNumber(at, end, value < 0 ? uint64_t(-int64_t(value)) : uint64_t(value), value < 0, 10);
            break;
        }
        case 'u':
            at = appendNumber(at, end, va_arg(arguments, unsigned), false, 10);
            break;
        case 'x':
            at = appendNumber(at, end, va_arg(arguments, unsigned), false, 16);
            break;
        case 's': {
            const char* text = va_arg(arguments, const char*);
            at = appendText(at, end, text ? text : "(null)");
            break;
        }
        // An unknown letter is printed without its percent sign and takes no argument, so "%%"
        // gives "%".
        default:
            *at++ = *f;
        }
    }
    va_end(arguments);
    // A line cut by the buffer still ends the line.
    if (at == end) end[-1] = '\n';
    const ssize_t ignored = ::write(STDERR_FILENO, line, size_t(at - line));
    (void)ignored;
}

void qvcrash_buffered_output_init(qvcrash_buffered_output* output, int fd, uint64_t limit)
{
    output->fd = fd;
    output->limit = limit;
    output->total = 0;
    output->buffered = 0;
    output->refused = false;
}

bool qvcrash_buffered_output_flush(qvcrash_buffered_output* output)
{
    if (output->buffered == 0) return true;
    const size_t length = output->buffered;
    // Emptied before the write, so that bytes from a failed write, some of which may already be in
    // the file, are not sent again by the next flush.
    output->buffered = 0;
    return writeAll(output->fd, output->buffer, length);
}

bool qvcrash_buffered_output_write(qvcrash_buffered_output* output, const void* bytes, size_t length)
{
    if (output->refused) return false;
    // The total includes bytes still in the buffer. With limit 100 and total 90, ten more bytes
    // fit and eleven are refused.
    if (output->limit != 0 && output->total + length > output->limit) {
        output->refused = true;
        return false;
    }
    output->total += length;
    // Older bytes leave first, which keeps the file in order even when the new piece bypasses the
    // buffer.
    if (output->buffered + length > kQVCrashOutputBufferSize && !qvcrash_buffered_output_flush(output)) return false;
    if (length > kQVCrashOutputBufferSize) return writeAll(output->fd, static_cast<const uint8_t*>(bytes), length);
    std::memcpy(output->buffer + output->buffered, bytes, length);
    output->buffered += length;
    return true;
}

bool qvcrash_buffered_output_close(qvcrash_buffered_output* output)
{
    // A failed flush does not stop the close; the answer is true only when both succeed.
    const bool flushed = qvcrash_buffered_output_flush(output);
    if (::close(output->fd) != 0) {
        qvcrash_log("[QVCrashReport] Error closing file: %s\n", strerrordesc_np(errno));
        return false;
    }
    return flushed;
}

// The size answered comes from the encoding alone, not from what the output accepted, so the
// measuring pass and the writing pass agree.
size_t qvcrash_field_encode(qvcrash_buffered_output* output, uint32_t field, int type, const void* value)
{
    // Tag (at most 5 bytes for a 32-bit field number) and value (at most 10) in one write.
    uint8_t scratch[16];
    const void* payload = nullptr;
    size_t payloadLength = 0;
    int wireType = 0;
    size_t valueLength = 0;
    // Five bytes stay free in front for the tag, whose wire type is known only after the switch.
    uint8_t* at = scratch + 5;
    switch (type) {
    case QVCRASH_TYPE_INT32:
    case QVCRASH_TYPE_ENUM:
        // A negative value is the varint of its 64-bit sign extension, ten bytes, as every reader expects.
        valueLength = putVarint(at, uint64_t(int64_t(*static_cast<const int32_t*>(value))));
        break;
    case QVCRASH_TYPE_SINT32: {
        const int32_t n = *static_cast<const int32_t*>(value);
        // Zigzag keeps small negative numbers short: 0, -1, 1, -2 become 0, 1, 2, 3. For -1,
        // 0xFFFFFFFE xor 0xFFFFFFFF is 1.
        valueLength = putVarint(at, (uint32_t(n) << 1) ^ uint32_t(n >> 31));
        break;
    }
    case QVCRASH_TYPE_SFIXED32:
    case QVCRASH_TYPE_FIXED32:
    case QVCRASH_TYPE_FLOAT: {
        uint32_t bits;
        std::memcpy(&bits, value, 4);
        wireType = 5;
        valueLength = putLittleEndian(at, bits, 4);
        break;
    }
    case QVCRASH_TYPE_INT64:
    case QVCRASH_TYPE_UINT64:
        valueLength = putVarint(at, *static_cast<const uint64_t*>(value));
        break;
    case QVCRASH_TYPE_SINT64: {
        const int64_t n = *static_cast<const int64_t*>(value);
        valueLength = putVarint(at, (uint64_t(n) << 1) ^ uint64_t(n >> 63));
        break;
    }
    case QVCRASH_TYPE_SFIXED64:
    case QVCRASH_TYPE_FIXED64:
    case QVCRASH_TYPE_DOUBLE: {
        uint64_t bits;
        std::memcpy(&bits, value, 8);
        wireType = 1;
        valueLength = putLittleEndian(at, bits, 8);
        break;
    }
    case QVCRASH_TYPE_UINT32:
        valueLength = putVarint(at, *static_cast<const uint32_t*>(value));
        break;
    case QVCRASH_TYPE_BOOL:
        *at = *static_cast<const bool*>(value) ? 1 : 0;
        valueLength = 1;
        break;
    case QVCRASH_TYPE_STRING:
        payload = value;
        payloadLength = std::strlen(static_cast<const char*>(value));
        wireType = 2;
        valueLength = putVarint(at, payloadLength);
        break;
    case QVCRASH_TYPE_BYTES: {
        const auto* bytes = static_cast<const qvcrash_bytes*>(value);
        payload = bytes->data;
        payloadLength = bytes->length;
        wireType = 2;
        valueLength = putVarint(at, payloadLength);
        break;
    }
    // Only the tag and the length are written and counted; the caller writes the nested fields
    // next and adds their size itself.
    case QVCRASH_TYPE_MESSAGE:
        wireType = 2;
        valueLength = putVarint(at, *static_cast<const size_t*>(value));
        break;
    default:
        qvcrash_log("[QVCrashReport] Unhandled field type %d\n", type);
        std::abort();
    }

    uint8_t tag[10];
    // The field number times eight plus the wire type: field 3 with wire type 2 gives 26, one
    // byte, and field 16 is the first to need two.
    const size_t tagLength = putVarint(tag, (uint64_t(field) << 3) | uint64_t(wireType));
    // The tag goes right before the value, so that both leave in one write.
    std::memcpy(scratch + 5 - tagLength, tag, tagLength);
    const size_t headLength = tagLength + valueLength;
    if (output) {
        qvcrash_buffered_output_write(output, scratch + 5 - tagLength, headLength);
        if (payloadLength) qvcrash_buffered_output_write(output, payload, payloadLength);
    }
    return headLength + payloadLength;
}

} // namespace lumentra
