// The offline share queue's file may hold anything by the next launch. Flushing it replays what can be replayed,
// skips the rest, never crashes, and touches nothing outside the queue's folder (a uid such as "../x" names no
// file out there).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "FuzzScratch.h"
#include "foundation/AppHome.h"
#include "foundation/AtomicFile.h"
#include "foundation/FileManager.h"
#include "foundation/Log.h"
#include "foundation/OperationQueue.h"
#include "foundation/RunLoop.h"
#include "foundation/Text.h"
#include "share/ui/SHROfflineQueue.h"
#include "share/ui/SHRSharer.h"
#include "share/ui/SHRSharerRegistry.h"
#include "system/ReachabilityFlags.h"
#include "system/ReachabilityTarget.h"

using namespace lumentra;

namespace {

// A service without a login whose send never starts: each replay ends at once.
class FuzzSharer : public SHRSharer {
public:
    FuzzSharer()
        : SHRSharer("FuzzSharer")
    {
    }
    bool requiresAuthentication() const override { return false; }
    bool shareRequiresInternetConnection() const override { return false; }
    bool send() override { return false; }
};

std::string setUp()
{
    fnd::setLogLevel(fnd::LogLevel::Off);
    fnd::RunLoop::setMainThread();
    const std::string home = fuzz::scratchFolder("share_queue");
    fnd::AppHome::setRoot(home);
    sys::ReachabilityTarget::setTestFlags(sys::kSCNetworkReachabilityFlagsReachable);
    SHRSharerRegistry::registerClass<FuzzSharer>("FuzzSharer");
    const std::string sentinel = fnd::appendingPathComponent(fnd::AppHome::cachesPath(), "x");
    std::ofstream(sentinel) << "outside";
    return sentinel;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string sentinel = setUp();
    fnd::writeFileAtomically(SHROfflineQueue::offlineQueueListPath(), data, size);
    SHROfflineQueue::flushOfflineQueue();
    if (auto queue = SHROfflineQueue::offlineQueue())
        fnd::RunLoop::main().runUntil([&] { return queue->operationCount() == 0; }, 10);
    // The replays' ends rewrite the file on the main thread.
    fnd::RunLoop::main().runUntil([] { return false; }, 0);
    if (!fnd::FileManager::defaultManager().fileExistsAtPath(sentinel)) std::abort();
    return 0;
}
