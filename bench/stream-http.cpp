// bench_stream_http upload URL PHOTO   a multipart/form-data body with PHOTO as the part "photo", written to a
//                                      temporary file and sent from it by POST to URL
// bench_stream_http download URL       the reply of a GET of URL, taken by the delegate chunk by chunk and dropped
// Prints "<seconds> <bytes> <peak RSS growth in KiB>"; the time runs from the start of the work to the end of the
// exchange. A first small exchange with the peer's /echo sets the transfer library up before anything is measured.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <string>

#include "foundation/AppHome.h"
#include "foundation/InputStream.h"
#include "foundation/RunLoop.h"
#include "foundation/UUID.h"
#include "share/stream/HXHTTPRequest.h"

using namespace lumentra;

namespace {

long statusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    return 0;
}

// Resets the peak that VmHWM reports to the resident size now.
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

class Taker : public HXHTTPRequestDelegate {
public:
    bool takes = false;
    bool done = false;
    bool failed = false;
    uint64_t bytes = 0;
    bool implementsWriteReceivedBytes() const override { return takes; }
    void writeReceivedBytes(HXHTTPRequest&, const uint8_t*, size_t size, uint32_t) override { bytes += size; }
    void didComplete(HXHTTPRequest& request) override
    {
        if (!takes) bytes = request.receivedData().size();
        done = true;
    }
    void didFailWithError(HXHTTPRequest&, const std::string& error) override
    {
        std::cerr << "failed: " << error << "\n";
        failed = done = true;
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << "usage: bench_stream_http upload URL PHOTO | download URL\n";
        return 64;
    }
    fnd::RunLoop::setMainThread();
    const std::string mode = argv[1];
    const std::string url = argv[2];
    {
        // The one-time set-up of the transfer library (TLS among it) is no part of an exchange's memory.
        auto warmUp = std::make_shared<HXHTTPRequest>();
        warmUp->setShouldWaitUntilDone(true);
        const size_t pathStart = url.find('/', url.find("//") + 2);
        warmUp->performMethod(HXHTTPRequestGETMethod, url.substr(0, pathStart) + "/echo");
    }
    resetPeak();
    const long before = statusKiB("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    auto request = std::make_shared<HXHTTPRequest>();
    Taker taker;
    request->setDelegate(&taker);
    std::string temporary;
    bool started = false;
    if (mode == "upload" && argc > 3) {
        const std::string boundary = fnd::UUID::random().uuidString();
        temporary = fnd::AppHome::temporaryPath() + "/bench.upload." + boundary;
        {
            std::ofstream out(temporary, std::ios::binary);
            std::ifstream photo(argv[3], std::ios::binary);
            out << "--" << boundary << "\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"photo.jpg\"\r\n"
                << "Content-Type: image/jpeg\r\n\r\n";
            out << photo.rdbuf();
            out << "\r\n--" << boundary << "--";
        }
        std::ifstream sized(temporary, std::ios::binary | std::ios::ate);
        const auto size = static_cast<uint32_t>(sized.tellg());
        request->setContentType("multipart/form-data; boundary=" + boundary);
        taker.bytes = size;
        started
            = request->performMethod(HXHTTPRequestPOSTMethod, url, fnd::InputStream::withFileAtPath(temporary), size);
    } else if (mode == "download") {
        taker.takes = true;
        started = request->performMethod(HXHTTPRequestGETMethod, url);
    }
    if (!started) {
        std::cerr << "the exchange did not start\n";
        return 1;
    }
    fnd::RunLoop::main().runUntil([&] { return taker.done; }, std::numeric_limits<double>::infinity());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long growth = statusKiB("VmHWM:") - before;
    if (!temporary.empty()) std::remove(temporary.c_str());
    if (taker.failed) return 1;
    std::printf("%.6f %llu %ld\n", seconds, static_cast<unsigned long long>(taker.bytes), growth);
    return 0;
}
