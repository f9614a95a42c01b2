#pragma once
// The temporary files that writers killed part-way in an earlier run left in the home: the kept device
// identifier's, the analytics SDK's file cache's, the mail outbox's and the credentials file's. Each writer knows
// its own pattern and sweeps it; this runs the sweeps in one place at start-up. The library sweeps its saves and
// downloads itself as it starts, before it writes or downloads anything.
namespace lumentra {

// Call once at the application's start, on the main thread, once the home is settled and this process is the
// home's one instance, and before any service starts (a sweep spares this process's files, but not a writer's
// that started before it).
void removeLeftoversOfEndedWriters();

} // namespace lumentra
