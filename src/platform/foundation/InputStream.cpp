/*
 * Provides the two byte sources behind InputStream, one over a buffer it owns and one over a file
 * descriptor. Each gives bytes only between open and close, and a read outside that answers 0,
 * just as at the end. The caller therefore has to check what open returned to tell a failed open
 * from an empty source.
 */
#include "foundation/InputStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace lumentra::fnd {

namespace {

class DataInputStream final : public InputStream {
public:
    explicit DataInputStream(Data data)
        : m_data(std::move(data))
    {
    }
    bool open() override
    {
        m_open = true;
        return true;
    }
    ptrdiff_t read(uint8_t* buffer, size_t size) override
    {
        if (!m_open) return 0;
        // Never more than what is left: 10 bytes read 4 at a time give 4, 4, 2 and then 0.
        size_t count = std::min(size, m_data.size() - m_offset);
        if (count) std::memcpy(buffer, m_data.data() + m_offset, count);
        m_offset += count;
        return static_cast<ptrdiff_t>(count);
    }
    void close() override { m_open = false; }

private:
    Data m_data;
    size_t m_offset = 0;
    bool m_open = false;
};

class FileInputStream final : public InputStream {
public:
    explicit FileInputStream(std::string path)
        : m_path(std::move(path))
    {
    }
    ~FileInputStream() override { close(); }
    bool open() override
    {
        if (m_fd >= 0) return true;
        m_fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        return m_fd >= 0;
    }
    ptrdiff_t read(uint8_t* buffer, size_t size) override
    {
        if (m_fd < 0) return 0;
        for (;;) {
            ssize_t count = ::read(m_fd, buffer, size);
            if (count >= 0) return count;
            // A read interrupted by a signal is tried again; other errors end it.
            if (errno != EINTR) return -1;
        }
    }
    void close() override
    {
        if (m_fd >= 0) ::close(m_fd);
        // Marks the stream closed, so that the destructor's close after an explicit one does not
        // close a descriptor number since reused elsewhere.
        m_fd = -1;
    }

private:
    std::string m_path;
    int m_fd = -1;
};

} // namespace

std::shared_ptr<InputStream> InputStream::withData(Data data)
{
    return std::make_shared<DataInputStream>(std::move(data));
}

std::shared_ptr<InputStream> InputStream::withFileAtPath(std::string path)
{
    return std::make_shared<FileInputStream>(std::move(path));
}

} // namespace lumentra::fnd
