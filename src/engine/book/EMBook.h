#pragma once
// One item of the library: a book file in the caches folder with its per-book folder, its display data (title,
// author, cover), its state flags and, while it is read, its open book cache.
//
// The library service is the only creator of records. A record is used on the main thread, except while a new
// book is pre-opened on the library's thread, which sets its title, author and cover there: the text fields
// are therefore guarded, and every accessor answers a copy.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/book/BookDownload.h"
#include "engine/book/BookFiles.h"
#include "engine/book/EMTextBookProtocol.h"
#include "foundation/KeyedArchive.h"
#include "foundation/Value.h"

namespace lumentra::gfx {
class Image;
} // namespace lumentra::gfx

namespace lumentra {

class CommonBookCache;

// Ends with "png", "jpg", "jpeg" or "gif", compared as written: the names taken for pictures and covers.
bool hasImageSuffix(std::string_view name);
// The first file under `root`, in enumeration order, with an image ending (and a name starting "cover" when
// `coverPrefixOnly`); "" when there is none.
std::string firstImageUnder(const std::string& root, bool coverPrefixOnly);

// Format codes as the library file and the shelves use them.
enum BookFormat : int32_t { BookFormatUnknown = 0, BookFormatEPUB = 10, BookFormatFB2 = 11 };

class EMBook : public EMTextBookProtocol {
public:
    // From a Book record (the library file's entry): "id", "name", "filename", "format", "broken",
    // "cover_path", "author". The record is ready.
    static std::shared_ptr<EMBook> initWithDictionary(const fnd::Value& record);
    // From a file found by a scan: `name` is relative to the caches folder. Ready, titled with the file name;
    // the id is left for the library to assign.
    static std::shared_ptr<EMBook> initWithFilePath(const std::string& name);
    // From a download: not ready until it finishes; shares ownership of the download until it is cleared.
    static std::shared_ptr<EMBook> initWithDownload(std::shared_ptr<BookDownload> download);
    ~EMBook() override;

    // "epub" → 10, "fb2" → 11 (any case), anything else 0; and back ("" for 0).
    static int32_t fileFormatForString(const std::string& text);
    static std::string stringForFileFormat(int32_t format);

    // The Book record, with "" for every missing text.
    fnd::Value data() const;

    // When the book file is a downloaded zip archive, unpacks it into a folder of its own, moves the one book it
    // holds (the entry named as the archive without ".zip", else its only EPUB or FB2 file) into the caches folder
    // under a free name (BookFiles.h; `isTaken` adds the library's names), points the record at it and removes
    // the archive; then fixes an unknown format from the (new) file name. Raises InvalidBookException
    // ("STRING_UNZIP_FAILED") when the archive cannot be opened or extracted or holds no book; the record and the
    // archive are then as they were, and nothing else is left.
    void checkForArchive(const FileNameTaken& isTaken = {});
    void unzip(const FileNameTaken& isTaken = {});
    // Removes the book file and the book folder, and their copies left in the documents folder.
    void eraseBook();
    // The first cover-like image in the book folder's trees; "" when there is none.
    std::string updateCoverPath() const;
    // Empties both image slots below.
    void purgeCache();
    // Slots where `cover` and `simpleCover` keep the images they drew for this record; emptied by `purgeCache` and
    // whenever the title or the cover path changes.
    std::shared_ptr<const gfx::Image> cachedCover() const;
    void setCachedCover(std::shared_ptr<const gfx::Image> image);
    std::shared_ptr<const gfx::Image> cachedImage() const;
    void setCachedImage(std::shared_ptr<const gfx::Image> image);

    // The cover images, for the main thread (EMBookCover.cpp). They repair the cover path on the way: a path
    // that no longer loads is searched again, and a picture that cannot be shown is dropped. `simpleCover` is
    // the picture alone, else the placeholder; `cover` a new picture set into the book-shaped frame, with the
    // title written over the placeholder. Null only when the bundle lacks its cover images. Each is made once and
    // kept in its slot above.
    std::shared_ptr<const gfx::Image> simpleCover();
    std::shared_ptr<const gfx::Image> placeHolder() const;
    std::shared_ptr<const gfx::Image> cover();

    // The book folder's "book/OPS", where an EPUB's cover path is kept.
    std::string bookPath() const;
    // `bookPath` for an EPUB, the book folder for any other format.
    std::string contentFolder() const;

    // EMTextBookProtocol. The reading settings are shared by every book (the offset is also kept per book, read
    // first when present).
    std::string fontName() const override;
    void setFontName(const std::string& name) override;
    double fontSize() const override;
    void setFontSize(double size) override;
    fnd::ColorComponents bgColor() const override;
    void setBgColor(const fnd::ColorComponents& color) override;
    fnd::ColorComponents textColor() const override;
    void setTextColor(const fnd::ColorComponents& color) override;
    long symbolOffset() const override;
    void setSymbolOffset(long offset) override;
    int chapterNumber() const override;
    void setChapterNumber(int chapter) override;
    // The mean of the background's red, green and blue is at most one half.
    bool darkBackground() const;

    // Text order of the titles (authors) of this record and `other`: negative, zero or positive.
    int compareTitles(const EMBook& other) const;
    int compareAuthors(const EMBook& other) const;

    // An array property list at book folder + "/<title>/<name>.plist"; the file is first copied from the same
    // place in the bundle when missing. A title or name that is not one plain path component reads nothing.
    fnd::Value loadPlistNamed(const std::string& name) const;
    void updatePlistNamed(const std::string& name, const fnd::Value& array) const;

    // EMAbstractBookProtocol
    std::string bookName() const override;
    void setBookName(const std::string& name) override; // a different title drops the cached images
    std::string coverPath() const override;
    void setCoverPath(const std::string& path) override;

    std::string bookId() const;
    void setBookId(const std::string& bookId);
    std::string authorName() const override;
    void setAuthorName(const std::string& name) override;
    int32_t fileFormat() const { return m_fileFormat.load(); }
    // For a file whose name does not tell its format.
    void setFileFormat(int32_t format) { m_fileFormat = format; }
    std::string filePath() const override;
    std::string bookFolder() const override;
    void setBookFolder(const std::string& folder) override;
    bool broken() const { return m_broken.load(); }
    void setBroken(bool broken) { m_broken = broken; }
    bool ready() const { return m_ready.load(); }
    // The book's pages run from right to left, as its package says: a spread shows the earlier page on the
    // right. Read at each load, not saved. Any thread.
    bool pagesRightToLeft() const { return m_pagesRightToLeft.load(); }
    void setPagesRightToLeft(bool rightToLeft) { m_pagesRightToLeft = rightToLeft; }
    // Makes the book folder when missing, then sets the flag.
    void setReady(bool ready);
    // The download bringing the file; null once it has ended. Any thread.
    std::shared_ptr<BookDownload> loadOperation() const;
    void setLoadOperation(std::shared_ptr<BookDownload> operation);
    std::shared_ptr<CommonBookCache> bookCache() const;
    void setBookCache(std::shared_ptr<CommonBookCache> cache);

    // Caches folder + "/." + the name without its extension + " folder" for a name ending ".epub" (the folder
    // such a book always had); caches folder + "/." + the whole name + ".folder" for any other, so that no two
    // book files share a folder ("x.epub": ".x folder", "x.fb2": ".x.fb2.folder"). A folder name past the
    // file system's 255 bytes (237 for any but an EPUB, whose FB2 conversion stages its files beside the folder under
    // a longer name) is cut at a character's start and given a hash of the whole name before its ending.
    static std::string bookFolderForFilePath(const std::string& filePath);

private:
    EMBook();
    void setFilePath(const std::string& path); // also moves the book folder
    void createBookFolder() const;
    uint64_t imagesGeneration() const;
    // Keeps a drawn image in its slot (`cover`: the framed cover's, else the picture's) unless the slots were
    // emptied since `generation`.
    void keepDrawnImage(bool cover, std::shared_ptr<const gfx::Image> image, uint64_t generation);
    // The two cover images made anew (EMBookCover.cpp).
    std::shared_ptr<const gfx::Image> drawSimpleCover();
    std::shared_ptr<const gfx::Image> drawCover();

    mutable std::mutex m_mutex; // guards the texts, the book cache, the image slots and the download
    std::string m_bookId;
    std::string m_bookName;
    std::string m_authorName;
    std::string m_filePath;
    std::string m_bookFolder;
    std::string m_coverPath;
    std::shared_ptr<CommonBookCache> m_bookCache;
    std::shared_ptr<const gfx::Image> m_cachedCover;
    std::shared_ptr<const gfx::Image> m_cachedImage;
    // Counts the emptyings of the image slots, so that a picture drawn from a title or cover path that changed
    // while it was drawn (the pre-open sets them on its own thread) is not kept.
    uint64_t m_imagesGeneration = 0;
    std::shared_ptr<BookDownload> m_loadOperation;
    std::atomic<int32_t> m_fileFormat { BookFormatUnknown };
    std::atomic<bool> m_broken { false };
    std::atomic<bool> m_ready { false };
    std::atomic<bool> m_pagesRightToLeft { false };
};

} // namespace lumentra
