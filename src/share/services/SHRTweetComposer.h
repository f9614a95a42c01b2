#pragma once
// The platform's tweet composer, as SHRiOS5Twitter uses it: text, a picture and a link added before it shows,
// and one completion. None exists in this build (isAvailable answers false); tests install a factory of their
// own to run SHRiOS5Twitter.
#include <functional>
#include <memory>
#include <string>

#include "foundation/URL.h"
#include "graphics/Image.h"

namespace lumentra {

namespace ui {
class ViewController;
}

enum class SHRTweetComposeResult { Cancelled, Done };

class SHRTweetComposer {
public:
    using Factory = std::function<std::shared_ptr<SHRTweetComposer>()>;

    virtual ~SHRTweetComposer() = default;
    virtual void setInitialText(const std::string& text) = 0;
    virtual void addImage(gfx::ImageRef image) = 0;
    virtual void addURL(const fnd::URL& url) = 0;
    virtual void setCompletionHandler(std::function<void(SHRTweetComposeResult)> handler) = 0;
    // The controller to present.
    virtual std::shared_ptr<ui::ViewController> viewController() = 0;

    static bool isAvailable() { return static_cast<bool>(factory()); }
    // Null without a composer.
    static std::shared_ptr<SHRTweetComposer> create() { return factory() ? factory()() : nullptr; }
    // Tests: installs (or, with an empty factory, removes) the composer.
    static void setFactory(Factory newFactory) { factory() = std::move(newFactory); }

private:
    static Factory& factory()
    {
        static Factory installed;
        return installed;
    }
};

} // namespace lumentra
