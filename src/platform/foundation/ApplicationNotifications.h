#pragma once
// The names of the application's life-cycle notifications, posted on the default notification centre by the
// application object (object: the application) and observed by services that must save before the process
// goes to the background or ends. Here, below the toolkit, so that such services need not link it.
namespace lumentra::fnd {

inline constexpr const char* UIApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline constexpr const char* UIApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";

} // namespace lumentra::fnd
