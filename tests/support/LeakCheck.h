#pragma once
// A leak check in the middle of a test program, while every library is still loaded: LeakSanitizer's report
// at exit comes after drivers such as Mesa's have been unloaded, when their frames no longer have names for
// the suppressions to match. Answers true without AddressSanitizer.
#include "foundation/Sanitizers.h"
#if defined(LUMENTRA_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>
#endif

namespace lumentra::test {

// True when nothing unreachable is allocated now (a report is printed otherwise).
inline bool noLeaks()
{
#if defined(LUMENTRA_ADDRESS_SANITIZER)
    return __lsan_do_recoverable_leak_check() == 0;
#else
    return true;
#endif
}

} // namespace lumentra::test
