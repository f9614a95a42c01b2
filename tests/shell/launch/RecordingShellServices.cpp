/*
 * Creates the recording services' library on demand and filters their log by prefix.
 */
#include "RecordingShellServices.h"

#include "library/service/BooksManager.h"

namespace lumentra::test {

RecordingShellServices::RecordingShellServices() = default;
RecordingShellServices::~RecordingShellServices() = default;

BooksManager& RecordingShellServices::booksManager()
{
    log.push_back("library.manager");
    // Kept after the first call, so a test and the code it runs get the same library.
    if (!m_library) m_library = BooksManager::create();
    return *m_library;
}

std::vector<std::string> RecordingShellServices::entries(const std::string& prefix) const
{
    // An empty prefix matches every entry.
    std::vector<std::string> found;
    for (const std::string& entry : log)
        if (entry.compare(0, prefix.size(), prefix) == 0) found.push_back(entry);
    return found;
}

} // namespace lumentra::test
