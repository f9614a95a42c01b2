#pragma once
// The images (the program and its shared objects) loaded in this process, read from the dynamic loader's own list
// (_r_debug.r_map) without its lock, for a crash handler: every read of the loader's records and of an image's
// headers is checked, so that an image being unloaded by another thread gives a short or odd record, never a fault.
#include <cstddef>
#include <cstdint>

namespace lumentra::sys {

struct CrashImage {
    uint64_t base = 0; // the ELF header in memory
    uint64_t size = 0; // from the header to the end of the executable segment; 0 when the header cannot be read
    const char* name = nullptr; // the loader's path; the program's own from /proc/self/exe
    bool hasUuid = false;
    uint8_t uuid[16] = {}; // the first 16 bytes of the GNU build id, when it has at least 16
};

// Reads what the list needs of the program itself. Not async-signal-safe; call it before a crash can happen.
void prepareCrashImages();

// The images in the loader's order into `images` (at most `capacity`), their names copied into `names` (cut when
// it is full). Answers the count. Async-signal-safe; allocates nothing.
int snapshotCrashImages(CrashImage* images, int capacity, char* names, size_t namesSize);

} // namespace lumentra::sys
