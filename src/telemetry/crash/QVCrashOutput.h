#pragma once
// The crash log's lowest layer: a protocol-buffer field encoder and a buffered file output under a size cap, both
// usable from a signal handler (no allocation, no lock, output by write(2) only).
#include <cstddef>
#include <cstdint>

namespace lumentra {

// How qvcrash_field_encode reads its value argument and which wire type it writes.
enum qvcrash_field_type : int {
    QVCRASH_TYPE_INT32 = 0, // const int32_t*
    QVCRASH_TYPE_SINT32 = 1, // const int32_t*
    QVCRASH_TYPE_SFIXED32 = 2, // const int32_t*
    QVCRASH_TYPE_INT64 = 3, // const int64_t*
    QVCRASH_TYPE_SINT64 = 4, // const int64_t*
    QVCRASH_TYPE_SFIXED64 = 5, // const int64_t*
    QVCRASH_TYPE_UINT32 = 6, // const uint32_t*
    QVCRASH_TYPE_FIXED32 = 7, // const uint32_t*
    QVCRASH_TYPE_UINT64 = 8, // const uint64_t*
    QVCRASH_TYPE_FIXED64 = 9, // const uint64_t*
    QVCRASH_TYPE_FLOAT = 10, // const float*
    QVCRASH_TYPE_DOUBLE = 11, // const double*
    QVCRASH_TYPE_BOOL = 12, // const bool*
    QVCRASH_TYPE_ENUM = 13, // const int32_t*
    QVCRASH_TYPE_STRING = 14, // const char* (zero-terminated text)
    QVCRASH_TYPE_BYTES = 15, // const qvcrash_bytes*
    QVCRASH_TYPE_MESSAGE = 16, // const size_t*: the nested message's length, written before the message itself
};

struct qvcrash_bytes {
    size_t length;
    const void* data;
};

inline constexpr size_t kQVCrashOutputBufferSize = 256;

struct qvcrash_buffered_output {
    int fd;
    uint64_t limit; // 0: none
    uint64_t total; // bytes accepted so far
    size_t buffered;
    // Set by the first write the limit refuses: every later write is refused too, so that a capped file ends
    // cleanly where the cap fell instead of with later, smaller pieces after a gap.
    bool refused;
    uint8_t buffer[kQVCrashOutputBufferSize];
};

void qvcrash_buffered_output_init(qvcrash_buffered_output* output, int fd, uint64_t limit);
// Takes all `length` bytes or none: false when the limit refuses them (or refused an earlier write) or a write fails.
bool qvcrash_buffered_output_write(qvcrash_buffered_output* output, const void* bytes, size_t length);
bool qvcrash_buffered_output_flush(qvcrash_buffered_output* output);
// Flushes, then closes the descriptor.
bool qvcrash_buffered_output_close(qvcrash_buffered_output* output);

// Encodes one field into `output` and answers its size in bytes; with a null `output` it only counts.
size_t qvcrash_field_encode(qvcrash_buffered_output* output, uint32_t field, int type, const void* value);
// The size of a varint of `value`.
size_t qvcrash_varint_size(uint64_t value);

// One diagnostic line on standard error, formatted into a fixed buffer of 128 bytes: only %d, %i, %u, %x and %s.
void qvcrash_log(const char* format, ...);

} // namespace lumentra
