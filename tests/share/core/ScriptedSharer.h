#pragma once
// A sharer whose class answers and send a test sets: what the flow asks of a service, without a network.
#include <functional>
#include <optional>
#include <string>

#include "foundation/RunLoop.h"
#include "share/core/SHRConfiguration.h"
#include "share/ui/SHRSharer.h"

namespace lumentra::test {

struct ScriptedAnswers {
    bool requiresAuthentication = true;
    bool shareRequiresInternetConnection = true;
    bool canShareOffline = true;
    bool canAutoShare = true;
    bool configured = true;
    // The service's own auto-share answer; none keeps the base's (the stored choice).
    std::optional<bool> shouldAutoShare;
    // The send: answers whether it started. Counts calls.
    std::function<bool(SHRSharer&)> send = [](SHRSharer&) { return true; };
};

class ScriptedSharer : public SHRSharer {
public:
    static ScriptedAnswers& answers()
    {
        static ScriptedAnswers scripted;
        return scripted;
    }
    ScriptedSharer()
        : SHRSharer("ScriptedSharer")
    {
    }
    std::string sharerTitle() const override { return "Scripted"; }
    bool canShareURL() const override { return true; }
    bool canShareText() const override { return true; }
    bool canShareImage() const override { return true; }
    bool canShareFile() const override { return true; }
    bool requiresAuthentication() const override { return answers().requiresAuthentication; }
    bool shareRequiresInternetConnection() const override { return answers().shareRequiresInternetConnection; }
    bool canShareOffline() const override { return answers().canShareOffline; }
    bool canAutoShare() const override { return answers().canAutoShare; }
    bool isConfigured() const override { return answers().configured; }
    bool shouldAutoShare() const override
    {
        return answers().shouldAutoShare.value_or(SHRSharer::shouldAutoShare());
    }
    bool send() override
    {
        ++sends;
        return answers().send(*this);
    }
    // The send's end `seconds` later on the clock, as a reply off the network comes: heard only while the sharer
    // lives, as a service's replies are. Counts the replies heard.
    void finishLater(double seconds)
    {
        fnd::RunLoop::main().perform(whileAlive([this] {
            ++repliesHeard();
            sendDidFinish();
        }),
            seconds);
    }
    static int& repliesHeard()
    {
        static int heard = 0;
        return heard;
    }
    int sends = 0;
};

// The legacy settings, any of which a test may change; installed as the process's configuration.
class TestConfigurator : public LegacySHRConfigurator {
public:
    void put(const std::string& key, fnd::Value value) { set(key, std::move(value)); }
    static std::shared_ptr<TestConfigurator> install()
    {
        auto configurator = std::make_shared<TestConfigurator>();
        SHRConfiguration::forgetSharedInstanceForTesting();
        SHRConfiguration::sharedInstanceWithConfigurator(configurator);
        return configurator;
    }
};

} // namespace lumentra::test
