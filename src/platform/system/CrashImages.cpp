#include "system/CrashImages.h"

#include <elf.h>
#include <link.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "system/CrashMemory.h"

namespace lumentra::sys {

namespace {

uint64_t g_programHeader = 0;
char g_programPath[PATH_MAX] = {};
// An image's program headers, read in one go (every read is a system call).
constexpr int kMaxProgramHeaders = 128;
Elf64_Phdr g_phdrs[kMaxProgramHeaders];

// Size and build id of the image whose ELF header is at `header`.
void readElf(uint64_t header, CrashImage* image)
{
    Elf64_Ehdr ehdr;
    if (!readMemory(header, &ehdr, sizeof ehdr) || std::memcmp(ehdr.e_ident, ELFMAG, SELFMAG) != 0
        || ehdr.e_ident[EI_CLASS] != ELFCLASS64 || ehdr.e_phentsize != sizeof(Elf64_Phdr))
        return;
    // The program headers lie in the first loaded segment, mapped from offset 0 at the header.
    const int count = ehdr.e_phnum < kMaxProgramHeaders ? ehdr.e_phnum : kMaxProgramHeaders;
    if (!readMemory(header + ehdr.e_phoff, g_phdrs, size_t(count) * sizeof(Elf64_Phdr))) return;
    uint64_t firstVaddr = UINT64_MAX, executableEnd = 0;
    for (int i = 0; i < count; ++i) {
        const Elf64_Phdr& phdr = g_phdrs[i];
        if (phdr.p_type != PT_LOAD) continue;
        if (phdr.p_offset == 0 && phdr.p_vaddr < firstVaddr) firstVaddr = phdr.p_vaddr;
        if ((phdr.p_flags & PF_X) && phdr.p_vaddr + phdr.p_memsz > executableEnd)
            executableEnd = phdr.p_vaddr + phdr.p_memsz;
    }
    if (firstVaddr == UINT64_MAX) return;
    const uint64_t bias = header - firstVaddr;
    if (executableEnd > firstVaddr) image->size = executableEnd - firstVaddr;

    for (int i = 0; i < count && !image->hasUuid; ++i) {
        const Elf64_Phdr& phdr = g_phdrs[i];
        if (phdr.p_type != PT_NOTE) continue;
        for (uint64_t at = bias + phdr.p_vaddr, end = at + phdr.p_memsz; at + sizeof(Elf64_Nhdr) <= end;) {
            Elf64_Nhdr note;
            if (!readMemory(at, &note, sizeof note)) break;
            const uint64_t nameAt = at + sizeof note;
            const uint64_t descAt = nameAt + ((note.n_namesz + 3) & ~3ull);
            char name[4];
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && readMemory(nameAt, name, 4)
                && std::memcmp(name, "GNU", 4) == 0) {
                if (note.n_descsz >= 16 && readMemory(descAt, image->uuid, 16)) image->hasUuid = true;
                break;
            }
            at = descAt + ((note.n_descsz + 3) & ~3ull);
        }
    }
}

// Copies the string at `address` into the pool; answers where it starts, or nullptr when nothing could be read.
const char* copyName(uint64_t address, char*& pool, char* poolEnd)
{
    char* start = pool;
    while (pool < poolEnd - 1) {
        char chunk[64];
        size_t want = sizeof chunk;
        // A read must not run past the string into an unmapped page: stop each chunk at a page's end.
        const uint64_t toPageEnd = 4096 - (address & 4095);
        if (want > toPageEnd) want = toPageEnd;
        if (!readMemory(address, chunk, want)) break;
        for (size_t i = 0; i < want; ++i) {
            if (chunk[i] == '\0' || pool == poolEnd - 1) {
                *pool++ = '\0';
                return start;
            }
            *pool++ = chunk[i];
        }
        address += want;
    }
    if (pool == start) return nullptr;
    *pool++ = '\0';
    return start;
}

const char* copyString(const char* text, char*& pool, char* poolEnd)
{
    char* start = pool;
    while (*text && pool < poolEnd - 1) *pool++ = *text++;
    if (pool >= poolEnd) return nullptr;
    *pool++ = '\0';
    return start;
}

} // namespace

void prepareCrashImages()
{
    const ssize_t length = ::readlink("/proc/self/exe", g_programPath, sizeof g_programPath - 1);
    g_programPath[length > 0 ? length : 0] = '\0';
    // The program's header: its loaded segment that starts at file offset 0, moved by the load bias that the
    // program headers' own entry gives away.
    const auto* phdrs = reinterpret_cast<const Elf64_Phdr*>(::getauxval(AT_PHDR));
    const unsigned long count = ::getauxval(AT_PHNUM);
    if (!phdrs) return;
    uint64_t bias = 0;
    for (unsigned long i = 0; i < count; ++i)
        if (phdrs[i].p_type == PT_PHDR) bias = uint64_t(reinterpret_cast<uintptr_t>(phdrs)) - phdrs[i].p_vaddr;
    for (unsigned long i = 0; i < count; ++i)
        if (phdrs[i].p_type == PT_LOAD && phdrs[i].p_offset == 0) g_programHeader = bias + phdrs[i].p_vaddr;
}

int snapshotCrashImages(CrashImage* images, int capacity, char* names, size_t namesSize)
{
    char* pool = names;
    char* poolEnd = names + namesSize;
    int count = 0;
    r_debug debug;
    if (!readMemory(reinterpret_cast<uintptr_t>(&_r_debug), &debug, sizeof debug)) return 0;
    // A list that a racing unload left circular ends at the capacity.
    uint64_t next = reinterpret_cast<uintptr_t>(debug.r_map);
    while (next && count < capacity && pool < poolEnd - 1) {
        link_map entry;
        if (!readMemory(next, &entry, sizeof entry)) break;
        next = reinterpret_cast<uintptr_t>(entry.l_next);
        CrashImage image;
        image.name = entry.l_name ? copyName(reinterpret_cast<uintptr_t>(entry.l_name), pool, poolEnd) : nullptr;
        const bool isProgram = count == 0 && (!image.name || !*image.name);
        if (isProgram) {
            pool = const_cast<char*>(image.name ? image.name : pool);
            image.name = copyString(g_programPath, pool, poolEnd);
            image.base = g_programHeader;
        } else {
            image.base = uint64_t(entry.l_addr);
        }
        if (!image.name) break;
        if (image.base) readElf(image.base, &image);
        images[count++] = image;
    }
    return count;
}

} // namespace lumentra::sys
