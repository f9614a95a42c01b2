#pragma once
// The names of the application's life-cycle notifications, posted on the default notification centre by the
// application object (object: the application) and observed by services that must save before the process
// goes to the background or ends.
namespace lumentra::ui {

inline constexpr const char* UIApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline constexpr const char* UIApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";

} // namespace lumentra::ui
