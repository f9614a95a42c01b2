#include "ToolMemory.h"

#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>

namespace lumentra::tool {

namespace {

constexpr size_t kLargePage = size_t(2) << 20;
// About what laying out a long novel holds at its peak: more would only raise the resident memory, as each large
// page the layout touches becomes resident whole.
constexpr size_t kLargePageBytes = size_t(8) << 20;

} // namespace

void settleToolMemory()
{
    mallopt(M_ARENA_MAX, 1);
    // Blocks of any size a layout makes (a long chapter's carets reach a megabyte) come from the arena rather
    // than from mappings of their own, and the arena is not given back between chapters: what the next chapter
    // takes is in the same large pages.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    // The arena grows by this much at once and the room is marked for large pages; it becomes resident only as
    // it is used. Where the system gives no large pages this changes nothing.
    void* block = std::malloc(kLargePageBytes);
    if (!block) return;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + kLargePageBytes) & ~(kLargePage - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    std::free(block);
}

} // namespace lumentra::tool
