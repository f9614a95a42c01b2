#pragma once
// Where an FB2 conversion writes its files: a fresh hidden folder beside the book folder. The files reach the
// book folder only when the whole conversion has succeeded, moved one by one with the book's mark of being
// converted ("contents.plist") last, so that a failed or cut-off conversion never leaves a book that looks
// converted, nor touches what the book folder held. Whatever is left here goes with the object; folders left
// by a conversion that a crash cut off go when the next conversion of the same book starts.
//
// The caller holds the book folder (BookFolderLock) for the object's whole life.
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace lumentra {

class FB2StagingFolder {
public:
    // Check `valid` before use: the folder may not be makeable.
    explicit FB2StagingFolder(std::string bookFolder);
    ~FB2StagingFolder();
    FB2StagingFolder(const FB2StagingFolder&) = delete;
    FB2StagingFolder& operator=(const FB2StagingFolder&) = delete;

    bool valid() const { return !m_path.empty(); }
    const std::string& path() const { return m_path; }

    // Writes (or replaces) the file `name`, one plain name; false when it cannot be written whole.
    bool writeFile(const std::string& name, std::string_view bytes);
    // Moves every written file into the book folder, replacing files of the same names, `lastName` last,
    // after everything before it is on disk. False when something could not be moved.
    bool commit(const std::string& lastName);

private:
    std::string m_bookFolder;
    std::string m_path;
    std::vector<std::string> m_names; // in the order first written
    std::unordered_set<std::string> m_written; // the same names, to look one up
};

} // namespace lumentra
