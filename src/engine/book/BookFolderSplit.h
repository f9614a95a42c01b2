#pragma once
// Book folders used to be named by the file's stem alone, so that "x.epub" and "x.fb2" shared ".x folder" (and
// deleting one erased the other's marks). Each book file now has a folder of its own
// (EMBook::bookFolderForFilePath); this moves what the old folders hold to the new ones.
#include <string>
#include <vector>

namespace lumentra {

// For each old folder in the caches folder whose files are among `names` (file names in the caches folder; the
// library's, and the caller adds the other book files there), each of those files whose own folder is missing or
// empty gets its share:
// - one file alone takes the old folder whole (renamed);
// - of several, an EPUB named "*.epub" keeps the old folder where it is, and every other file gets a copy of
//   the marks ("marks.plist") and of the subfolders the reader keeps per title. What a book's format makes from
//   its file goes only to the one file of that format: the unzipped EPUB ("book") to the only EPUB, the
//   converted FB2 (the plain files beside the marks) to the only FB2; when two files of a format shared the
//   folder, neither gets it and it is made again on opening. An old folder that nobody keeps in place is removed
//   once every file has its copy.
// Safe to run again after an interruption: a file whose folder holds anything is passed over.
void splitSharedBookFolders(const std::vector<std::string>& names);

} // namespace lumentra
