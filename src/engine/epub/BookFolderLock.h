#pragma once
// Holds one book folder for the work that fills it (unzipping an EPUB, converting an FB2), so that a shelf and
// the library's pre-open thread, or two processes sharing one home, never write into one folder at once.
// Blocks until the folder is free; the folder is made when missing.
#include <memory>
#include <mutex>
#include <string>

namespace lumentra {

class BookFolderLock {
public:
    explicit BookFolderLock(const std::string& bookFolder);
    ~BookFolderLock();
    BookFolderLock(const BookFolderLock&) = delete;
    BookFolderLock& operator=(const BookFolderLock&) = delete;

private:
    // Threads of this process wait on the mutex; other processes on an advisory lock of the folder itself.
    std::shared_ptr<std::mutex> m_mutex;
    std::unique_lock<std::mutex> m_hold;
    int m_fd = -1;
};

} // namespace lumentra
