#pragma once
// What the dictionary's tests share: the loopback dictionary service named by the environment for the life of
// the fixture, a recording request delegate and host, and the requests the service has seen.
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Bundle.h"
#include "foundation/Error.h"
#include "foundation/net/URLConnection.h"
#include "peers/HttpPeer.h"
#include "reader/dictionary/DictionaryHost.h"
#include "reader/dictionary/epubWiktionaryRequest.h"
#include "util/json/yajl/YAJL.h"

namespace lumentra::test {

class DictionaryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fnd::Bundle::main().setLanguage("en");
        setenv(epubWiktionaryRequest::kAddressEnvironment, peer.url("").c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv(epubWiktionaryRequest::kAddressEnvironment);
        fnd::Bundle::main().setLanguage("");
    }

    std::string get(const std::string& path) const
    {
        fnd::Error error;
        auto data = fnd::URLConnection::sendSynchronousRequest(fnd::URLRequest(peer.url(path)), nullptr, &error);
        return data ? std::string(data->begin(), data->end()) : std::string();
    }
    // The query pairs of every dictionary request so far, as urllib.parse.parse_qsl read them.
    std::vector<std::vector<std::pair<std::string, std::string>>> dictionaryQueries() const
    {
        std::vector<std::vector<std::pair<std::string, std::string>>> out;
        const std::optional<fnd::Value> list = yajl_JSON(fnd::Value(get("/requests")));
        if (!list || !list->isArray()) return out;
        for (const fnd::Value& item : list->asArray()) {
            if (item.get("path").asString() != "/dictionary/") continue;
            out.emplace_back();
            for (const fnd::Value& pair : item.get("pairs").asArray())
                out.back().emplace_back(pair.at(0).asString(), pair.at(1).asString());
        }
        return out;
    }
    // The keywords of held requests whose client went away.
    std::string closedHolds() const { return get("/closed"); }

    HttpPeer peer { "reading_tools_peer.py" };
};

class RecordingRequestDelegate : public epubWitionaryRequestDelegate {
public:
    void requestCompleted(epubWiktionaryRequest&) override { ++completed; }
    void requestFailed(epubWiktionaryRequest&, const fnd::Error& e) override
    {
        ++failed;
        error = e;
    }
    bool done() const { return completed + failed > 0; }
    int completed = 0;
    int failed = 0;
    std::optional<fnd::Error> error;
};

class RecordingDictionaryHost : public DictionaryHost {
public:
    void hideDictionaryPopover() override { ++hideCalls; }
    int hideCalls = 0;
};

} // namespace lumentra::test
