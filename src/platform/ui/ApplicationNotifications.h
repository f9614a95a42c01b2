#pragma once
// The names of the application's life-cycle notifications, posted on the default notification centre by the
// application object (object: the application) and observed by services that must save before the process
// goes to the background or ends.
namespace lumentra::ui {

inline constexpr const char* UIApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline constexpr const char* UIApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";
// Posted on the main thread when the system runs short of memory (tests and the host simulate it); every view
// controller observes it.
inline constexpr const char* UIApplicationDidReceiveMemoryWarningNotification
    = "UIApplicationDidReceiveMemoryWarningNotification";

// Posted on the main thread when the interface is about to turn to a new orientation (object: the
// application), before the view controllers hear of it.
inline constexpr const char* UIApplicationWillChangeStatusBarOrientationNotification
    = "UIApplicationWillChangeStatusBarOrientationNotification";

} // namespace lumentra::ui
