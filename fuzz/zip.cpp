// Extracts arbitrary bytes as a zip archive into a scratch folder. Whatever the archive holds, extraction must
// end (true or false) without a crash, and nothing may appear beside the target folder.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzScratch.h"
#include "engine/zip/ZipArchive.h"
#include "foundation/Log.h"

namespace {

namespace fs = std::filesystem;

const fs::path& sandbox()
{
    static const fs::path path = [] {
        lumentra::fnd::setLogLevel(lumentra::fnd::LogLevel::Off);
        return fs::path(lumentra::fuzz::scratchFolder("zip"));
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const fs::path archive = sandbox() / "input.zip";
    const fs::path target = sandbox() / "target";
    {
        std::ofstream out(archive, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    lumentra::ZipArchive zip;
    lumentra::ZipLimits limits;
    limits.maxEntries = 1000;
    limits.maxTotalSize = 4u << 20;
    zip.setLimits(limits);
    if (zip.UnzipOpenFile(archive.string())) {
        zip.UnzipFileTo(target.string(), lumentra::ZipArchive::Overwrite::Always);
        zip.UnzipCloseFile();
    }
    for (const auto& item : fs::directory_iterator(sandbox())) {
        if (item.path() != archive && item.path() != target) {
            std::fprintf(stderr, "zip fuzz: %s was written outside the target\n", item.path().c_str());
            std::abort();
        }
    }
    std::error_code ec;
    fs::remove_all(target, ec);
    return 0;
}
