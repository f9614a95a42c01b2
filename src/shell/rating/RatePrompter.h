#pragma once
// The rating prompt: counts the uses of this version of the application and, once it has been used for two days
// and more than ten times, asks whether to rate it in the store (now, later or never). All its state lives in the
// user defaults; the counters start over with every new bundle version. Each use is counted on a short-lived
// thread of its own; the alert is shown on the main thread.
#include <memory>
#include <mutex>
#include <string>

#include "foundation/Value.h"
#include "ui/presentation/AlertViewDelegate.h"

namespace lumentra {

class RatePrompter : public ui::AlertViewDelegate, public std::enable_shared_from_this<RatePrompter> {
public:
    static constexpr const char* kCurrentVersion = "kRatePrompterCurrentVersion";
    static constexpr const char* kFirstUseDate = "kRatePrompterFirstUseDate";
    static constexpr const char* kUseCount = "kRatePrompterUseCount";
    static constexpr const char* kSignificantEventCount = "kRatePrompterSignificantEventCount";
    static constexpr const char* kRatedCurrentVersion = "kRatePrompterRatedCurrentVersion";
    static constexpr const char* kDeclinedToRate = "kRatePrompterDeclinedToRate";
    static constexpr const char* kReminderRequestDate = "kRatePrompterReminderRequestDate";

    // Seconds of use before the first prompt, and between a "later" and the next one.
    static constexpr double kWaitSeconds = 172800;
    static constexpr int64_t kUsesUntilPrompt = 11;
    static constexpr int64_t kSignificantEventsUntilPrompt = 0;

    // Created on first use; never freed.
    static const std::shared_ptr<RatePrompter>& sharedInstance();

    // Where the review pages are: the store's address ("https://host") and the product's store id. Main thread,
    // before the first use is counted.
    void setStore(std::string appStoreAddress, std::string appStoreID);

    // A start of the application: counted as a use where the device does not count uses by its entries into the
    // foreground. `canPromptForRating`: the prompt may show. Main thread.
    static void appLaunched(bool canPromptForRating);
    static void appLaunched();
    // An entry into the foreground: counted as a use. Main thread.
    static void appEnteredForeground(bool canPromptForRating);
    static void userDidSignificantEvent(bool canPromptForRating);

    // The bodies of the counting threads: count, then, when allowed, the conditions are met, a review page is
    // set (setStore) and the network is there, schedule the alert on the main thread. Counting and the look at the
    // conditions are one step, so that uses counted at the same time are all kept and each sees the count it made.
    void incrementAndRate(bool canPromptForRating);
    void incrementSignificantEventAndRate(bool canPromptForRating);

    void incrementUseCount();
    void incrementSignificantEventCount();
    bool ratingConditionsHaveBeenMet() const;
    // The default route is reachable and a probe request could be made (it is never sent).
    bool connectedToNetwork() const;
    // Main thread.
    void showRatingAlert();

    // 0 declines, 1 rates (the review page opens), 2 asks again later. Main thread.
    void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;

    // The review page for `storeID` at `appStoreAddress`: the page of the software when `infoDictionary` names the
    // phone's orientations and not a tablet's, else its reviews; "" without an address or an id.
    static std::string reviewURL(
        const fnd::Value& infoDictionary, const std::string& appStoreAddress, const std::string& storeID);

private:
    RatePrompter() = default;
    enum class Counter { Uses, SignificantEvents };
    void increment(Counter counter);
    void incrementAndRate(Counter counter, bool canPromptForRating);
    bool ratingConditionsHaveBeenMetLocked() const;

    // Serializes the counters' read-modify-write with the look at the conditions.
    mutable std::mutex m_mutex;
    std::string m_appStoreAddress;
    std::string m_appStoreID;
};

} // namespace lumentra
