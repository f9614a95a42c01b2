// One "launch" of the application's sharing, for the tests across processes: in the home $LUMENTRA_HOME, with
// the test service's sends going to $LUMENTRA_TESTSERVICE_API_ADDRESS and $LUMENTRA_TESTSERVICE_PATH.
//   share_queue_helper login               stores the test service's login
//   share_queue_helper logout              removes it
//   share_queue_helper share picture|file|text   shares without a network: the share goes to the queue
//   share_queue_helper launch              flushes the queue with a network and waits until every replay ends
// Exits 0 on success; "launch" prints each reply the service got.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "foundation/OperationQueue.h"
#include "foundation/RunLoop.h"
#include "graphics/BitmapContext.h"
#include "share/core/SHRCredentials.h"
#include "share/core/SHRTestService.h"
#include "share/ui/SHROfflineQueue.h"
#include "share/ui/SHRSharerRegistry.h"
#include "system/ReachabilityFlags.h"
#include "system/ReachabilityTarget.h"

using namespace lumentra;
using test::SHRTestService;

namespace {

SHRItem itemOfKind(const std::string& kind)
{
    if (kind == "picture") {
        auto context = gfx::BitmapContext::create(600, 900);
        context->setFillColor(gfx::Color(0.8, 0.3, 0.1));
        context->fillRect({ 0, 0, 600, 450 });
        return SHRItem::withImage(gfx::Image::withContext(*context), "A cover");
    }
    if (kind == "file") return SHRItem::withFile(fnd::Data(4096, 'n'), "notes.txt", "text/plain", "Notes");
    return SHRItem::withText("A passage");
}

int launch()
{
    sys::ReachabilityTarget::setTestFlags(sys::kSCNetworkReachabilityFlagsReachable);
    SHROfflineQueue::flushOfflineQueue();
    auto queue = SHROfflineQueue::offlineQueue();
    fnd::RunLoop::main().runUntil([&] { return !queue || queue->operationCount() == 0; }, 60);
    // The last replay's end rewrites the file on the main thread's next turn.
    fnd::RunLoop::main().runUntil([] { return false; }, 0.2);
    for (const std::string& reply : SHRTestService::replies()) std::printf("%s\n", reply.c_str());
    return queue && queue->operationCount() != 0 ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return 2;
    fnd::setLogLevel(fnd::LogLevel::Error);
    fnd::RunLoop::setMainThread();
    if (const char* bundle = std::getenv("LUMENTRA_BUNDLE")) fnd::Bundle::setMainBundlePath(bundle);
    if (const char* path = std::getenv("LUMENTRA_TESTSERVICE_PATH")) SHRTestService::path() = path;
    SHRSharerRegistry::registerClass<SHRTestService>("SHRTestService");
    const std::string mode = argv[1];
    if (mode == "login") return SHRCredentials::setAuthValue("reader", "username", "SHRTestService") ? 0 : 1;
    if (mode == "logout") {
        std::make_shared<SHRTestService>()->logout();
        return 0;
    }
    if (mode == "share" && argc > 2) {
        sys::ReachabilityTarget::setTestFlags(0u);
        auto sharer = std::make_shared<SHRTestService>();
        sharer->setItem(std::make_shared<SHRItem>(itemOfKind(argv[2])));
        return sharer->tryToSend() ? 0 : 1;
    }
    if (mode == "launch") return launch();
    return 2;
}
