#pragma once
// A source of bytes read in order, once: over bytes in memory or over a file. A stream is read by one thread at a
// time; it may be handed to another thread (a transfer's) and read there.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/Value.h"

namespace lumentra::fnd {

class InputStream {
public:
    // Copies nothing: the stream reads `data`, which it keeps. Never returns null.
    static std::shared_ptr<InputStream> withData(Data data);
    // The file is opened by open(), which fails when it cannot be read. Never returns null.
    static std::shared_ptr<InputStream> withFileAtPath(std::string path);

    virtual ~InputStream() = default;
    // False when there is nothing to read from; a stream opens once.
    virtual bool open() = 0;
    // Up to `size` bytes into `buffer`: their count, 0 at the end (or before open()), -1 on a read error.
    virtual ptrdiff_t read(uint8_t* buffer, size_t size) = 0;
    virtual void close() = 0;
};

} // namespace lumentra::fnd
