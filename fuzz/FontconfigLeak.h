#pragma once
// Fontconfig builds its configuration once and keeps it for the life of the process; LeakSanitizer would report
// that at every exit. A target that lays out text includes this header from its one source file (it defines
// the suppression hook, which a program may define only once).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
