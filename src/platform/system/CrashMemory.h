#pragma once
// Reading this process's own memory where a bad address must fail rather than fault: a stack walked through frame
// pointers, a loader record that another thread may be freeing. Async-signal-safe.
#include <cstddef>
#include <cstdint>

namespace lumentra::sys {

// Copies `size` bytes at `address` into `into`; false (nothing promised of `into`) when any of them is unmapped.
bool readMemory(uint64_t address, void* into, size_t size);

} // namespace lumentra::sys
