#pragma once
// Twitter through the platform's tweet composer (SHRTweetComposer): the item's text, picture and link handed to
// it, its completion reported as finished or cancelled. Its settings are SHRTwitter's. Main thread.
#include <memory>

#include "foundation/NotificationCenter.h"
#include "share/ui/SHRSharer.h"

namespace lumentra {

class SHRTweetComposer;

class SHRiOS5Twitter : public SHRSharer {
public:
    SHRiOS5Twitter();

    std::string sharerTitle() const override { return "Twitter"; }
    std::string sharerId() const override { return "SHRTwitter"; }
    bool canShareURL() const override { return true; }
    bool canShareText() const override { return true; }
    bool canShareImage() const override { return true; }

    static std::shared_ptr<SHRiOS5Twitter> shareItem(SHRItem item)
    {
        return SHRSharer::shareItem<SHRiOS5Twitter>(std::move(item));
    }

    // Waits for the presenter to hide the view it shows, when it shows one; then presents the composer.
    void share() override;
    void callUI();
    void presentUI();

    const std::shared_ptr<ui::ViewController>& currentTopViewController() const { return m_currentTopViewController; }

private:
    std::shared_ptr<ui::ViewController> m_currentTopViewController;
    std::shared_ptr<SHRTweetComposer> m_composer;
    fnd::ScopedObserver m_hideFinished;
};

} // namespace lumentra
