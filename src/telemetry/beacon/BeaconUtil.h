#pragma once
// What the whole analytics SDK shares: its two logging switches, the one place a failure caught inside the SDK is
// logged, the device's kind and system version as one number, and the backup mark of the SDK's files.
#include <cstdint>
#include <exception>
#include <optional>
#include <set>
#include <string>

#include "foundation/Error.h"

namespace lumentra {

namespace ui {
class View;
}

// The SDK's screen rectangle, in the float values its records carry.
struct BeaconScreenRect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    bool operator==(const BeaconScreenRect&) const = default;
};

class BeaconUtil {
public:
    // The SDK's diagnostics ("BeaconAnalytics: ...", "Beacon: ...") reach the log only while this is on; off at
    // first. Any thread.
    static void setDebugLogEnabled(bool enabled);
    static bool isDebugLogEnabled();
    // handleException writes only while this and the debug log are both on; off at first.
    static void setShowErrorInLogEnabled(bool enabled);
    static bool isShowErrorInLogEnabled();
    // Writes one diagnostic line when the debug log is on.
    static void debugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // Logs a failure caught inside the SDK: a fnd::Exception by its name, reason and user info, any other
    // exception by its text. Never throws.
    static void handleException(std::exception_ptr exception);
    static void handleException(const fnd::Error& error);

    static bool isIPad();

    // The system version as major × 10000 + minor × 100 + patch (components past the third ignored), computed
    // once from the device's version text.
    static int32_t getSystemVersionAsAnInteger();
    // The same reckoning for any version text ("5.1.1.9" → 50101).
    static int32_t systemVersionAsInteger(const std::string& version);
    // Tests: the version text the number is computed from; none goes back to the device's.
    static void setSystemVersionForTesting(std::optional<std::string> version);

    // Marks the file at `path` as kept out of backups: the extended attribute "user.com.apple.MobileBackup" set to
    // the byte 1. False on a system version of 5.0 or older, and where the file system refuses the mark.
    static bool addSkipBackupAttributeToItemAtURL(const std::string& path);

    // The screen as the SDK reckons it: at (0, 0), 768 × 1024.1 on a tablet and 320 × 480.1 otherwise, the two
    // numbers swapped in landscape. Without a name, the interface's orientation decides; a name decides by
    // canvasInLandscape(name).
    static BeaconScreenRect screenBounds();
    static BeaconScreenRect screenBounds(const std::optional<std::string>& orientationName);

    // Whether the interface is turned that way; with a name ("landscapeRight", "landscapeLeft",
    // "portraitUpsideDown", without regard to case; landscape is either landscape name), whether the name says so,
    // and with none, the interface's answer.
    static bool canvasInLandscapeRight(const std::optional<std::string>& orientationName = std::nullopt);
    static bool canvasInLandscapeLeft(const std::optional<std::string>& orientationName = std::nullopt);
    static bool canvasInPortraitUpsideDown(const std::optional<std::string>& orientationName = std::nullopt);
    static bool canvasInLandscape(const std::optional<std::string>& orientationName = std::nullopt);
    // "landscapeRight", "landscapeLeft", "portraitUpsideDown" or "portrait", from the interface's orientation.
    static std::string getCanvasOrientation();

    // Removes `view` from its superview; nothing without a view.
    static void removeViewFromSuperview(ui::View* view);
    // The number a decimal text holds ("12", "-3.5", " 7 "); none when the text is not a number.
    static std::optional<double> convertStrToNum(const std::string& text);
    // Adds `object` to `set` unless it is there; true when it was added.
    static bool addToSet(std::set<std::string>& set, const std::string& object);
};

} // namespace lumentra
