/*
 * Saves pictures as numbered PNG files so that a half-written one never appears under its final
 * name. writeImage() writes and syncs a temporary file, links it to the first free number, removes
 * the temporary name and syncs the folder. imagePaths() lists the folder and also supplies the
 * number to start from.
 */
#include "ui/core/SavedPhotosAlbum.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "foundation/AppHome.h"
#include "foundation/Log.h"

namespace lumentra::ui {

namespace {

// A write may take fewer bytes than asked, so it continues from where it stopped. An interrupted
// call is repeated; a result of 0 counts as failure, which prevents an endless loop.
bool writeAll(int fd, const std::vector<uint8_t>& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// Syncing the file does not cover its directory entry, so the folder is synced as well. Failure is
// ignored.
void syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

std::string SavedPhotosAlbum::folderPath()
{
    return fnd::AppHome::root() + "/Saved Photos";
}

std::string SavedPhotosAlbum::writeImage(const gfx::Image& image)
{
    const std::vector<uint8_t> png = image.pngData();
    if (png.empty()) return {};
    const std::string folder = folderPath();
    std::error_code error;
    std::filesystem::create_directories(folder, error);

    // In the same folder because a hard link cannot cross file systems. The name lacks the IMG_
    // prefix, so imagePaths() does not list it.
    std::string temporary = folder + "/.saving-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return {};
    ::fchmod(fd, 0644);
    const bool written = writeAll(fd, png) && ::fsync(fd) == 0;
    ::close(fd);
    std::string saved;
    if (written) {
        // link() never replaces an existing file: a name taken meanwhile just moves us to the next one.
        for (int number = int(imagePaths().size()) + 1; number < 1000000; ++number) {
            char name[32];
            std::snprintf(name, sizeof name, "/IMG_%04d.png", number);
            if (::link(temporary.c_str(), (folder + name).c_str()) == 0) {
                saved = folder + name;
                break;
            }
            // Errors other than a taken name would not be cured by another number.
            if (errno != EEXIST) break;
        }
    }
    ::unlink(temporary.c_str());
    if (saved.empty()) {
        fnd::logf(fnd::LogLevel::Error, "The picture could not be saved to the album in %s", folder.c_str());
        return {};
    }
    syncFolder(folder);
    return saved;
}

std::vector<std::string> SavedPhotosAlbum::imagePaths()
{
    std::vector<std::string> paths;
    std::error_code error;
    // A missing folder sets the error and yields an empty list.
    for (const auto& entry : std::filesystem::directory_iterator(folderPath(), error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("IMG_", 0) == 0 && entry.path().extension() == ".png") paths.push_back(entry.path().string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

void imageWriteToSavedPhotosAlbum(const gfx::Image& image)
{
    SavedPhotosAlbum::writeImage(image);
}

} // namespace lumentra::ui
