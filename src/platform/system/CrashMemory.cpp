#include "system/CrashMemory.h"

#include <sys/uio.h>
#include <unistd.h>

namespace lumentra::sys {

bool readMemory(uint64_t address, void* into, size_t size)
{
    if (size == 0) return true;
    // The kernel checks the source range and answers EFAULT for an unmapped page, where a plain load would raise
    // SIGSEGV inside the crash handler.
    iovec local { into, size };
    iovec remote { reinterpret_cast<void*>(address), size };
    return ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0) == ssize_t(size);
}

} // namespace lumentra::sys
