#pragma once
// The names of the application's life-cycle notifications, posted on the default notification centre by the
// application object (object: the application). The two that services save on are foundation's.
#include "foundation/ApplicationNotifications.h"

namespace lumentra::ui {

using fnd::UIApplicationWillResignActiveNotification;
using fnd::UIApplicationWillTerminateNotification;
// The rest of the life cycle, posted on the main thread (object: the application) after the delegate heard.
inline constexpr const char* UIApplicationDidFinishLaunchingNotification
    = "UIApplicationDidFinishLaunchingNotification";
inline constexpr const char* UIApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* UIApplicationDidEnterBackgroundNotification
    = "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* UIApplicationWillEnterForegroundNotification
    = "UIApplicationWillEnterForegroundNotification";

// Posted on the main thread when the system runs short of memory (tests and the host simulate it); every view
// controller observes it.
inline constexpr const char* UIApplicationDidReceiveMemoryWarningNotification
    = "UIApplicationDidReceiveMemoryWarningNotification";

// Posted on the main thread when the interface is about to turn to a new orientation (object: the
// application), before the view controllers hear of it.
// Posted by the device (its object) once it has turned.
inline constexpr const char* UIDeviceOrientationDidChangeNotification = "UIDeviceOrientationDidChangeNotification";
inline constexpr const char* UIApplicationWillChangeStatusBarOrientationNotification
    = "UIApplicationWillChangeStatusBarOrientationNotification";

// Posted by a window on the main thread (object: the window) as its keyboard panel is about to show or to go.
inline constexpr const char* UIKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* UIKeyboardWillHideNotification = "UIKeyboardWillHideNotification";

} // namespace lumentra::ui
