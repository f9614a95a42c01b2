/*
 * Implements the helpers the analytics code shares: switched logging, the system version as a
 * number, the backup mark, screen geometry by orientation, and strict number parsing. The two log
 * switches are atomics that can be read without a lock, while the cached version number sits
 * behind a mutex together with the text that tests can force. The backup mark depends on that
 * number, and the screen rectangle on the orientation checks, which take a given name over the
 * interface's own state.
 */
#include "telemetry/beacon/BeaconUtil.h"

#include <atomic>
#include <cstdarg>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "foundation/DeviceProfile.h"
#include "foundation/Exception.h"
#include "foundation/Log.h"
#include "foundation/Text.h"
#include "system/DeviceFacts.h"
#include "system/ExtendedAttributes.h"
#include "ui/core/Device.h"
#include "ui/core/View.h"

namespace lumentra {

namespace {

std::atomic<bool> debugLogEnabled = false;
std::atomic<bool> showErrorInLogEnabled = false;

struct SystemVersion {
    std::mutex mutex;
    std::optional<int32_t> number;
    std::optional<std::string> forcedText;
};

SystemVersion& systemVersion()
{
    // Never deleted, so the mutex stays usable for threads still running while the program exits.
    static SystemVersion* shared = new SystemVersion();
    return *shared;
}

void errorLine(const std::string& line)
{
    // Both switches are tested here because the fnd::Error overload of handleException calls this
    // without a test of its own.
    if (debugLogEnabled && showErrorInLogEnabled) fnd::log(fnd::LogLevel::Warning, line);
}

} // namespace

void BeaconUtil::setDebugLogEnabled(bool enabled)
{
    debugLogEnabled = enabled;
}

bool BeaconUtil::isDebugLogEnabled()
{
    return debugLogEnabled;
}

void BeaconUtil::setShowErrorInLogEnabled(bool enabled)
{
    showErrorInLogEnabled = enabled;
}

bool BeaconUtil::isShowErrorInLogEnabled()
{
    return showErrorInLogEnabled;
}

void BeaconUtil::debugLog(const char* format, ...)
{
    // Tested before formatting, so a disabled line costs only the evaluation of its arguments at
    // the call.
    if (!debugLogEnabled) return;
    va_list args;
    va_start(args, format);
    std::string line = fnd::vformat(format, args);
    va_end(args);
    // The developer asked for these lines by turning the switch on, so they are not left to the log's level.
    fnd::log(fnd::LogLevel::Warning, line);
}

void BeaconUtil::handleException(std::exception_ptr exception)
{
    // Rethrowing a null exception_ptr is undefined, so null must be turned away first. With either
    // switch off, the rethrow is spared too.
    if (!exception || !debugLogEnabled || !showErrorInLogEnabled) return;
    try {
        std::rethrow_exception(exception);
    } catch (const fnd::Exception& e) {
        errorLine("Beacon: Caught Exception in Beacon Analytics Code");
        errorLine("Beacon: -----------------------------------------");
        errorLine(fnd::format("Beacon: Name:%s Reason:%s", e.name().c_str(), e.reason().c_str()));
        errorLine("Beacon: " + e.userInfo().description());
    } catch (const std::exception& e) {
        errorLine("Beacon: Caught Error in Beacon Analytics Code");
        errorLine(std::string("Beacon: ") + e.what());
    } catch (...) {
        errorLine("Beacon: Caught Error in Beacon Analytics Code");
        errorLine("Beacon: an exception of unknown type");
    }
}

void BeaconUtil::handleException(const fnd::Error& error)
{
    errorLine("Beacon: Caught Error in Beacon Analytics Code");
    errorLine("Beacon: -----------------------------------------");
    errorLine(fnd::format("Beacon: Code:%ld Domain:%s", error.code(), error.domain().c_str()));
    errorLine("Beacon: " + error.userInfo().description());
}

bool BeaconUtil::isIPad()
{
    return fnd::isPadIdiom();
}

int32_t BeaconUtil::systemVersionAsInteger(const std::string& version)
{
    // The scale runs 10000, 100, 1 and then 0, which ends the loop. "10.3" gives 10 × 10000 + 3 ×
    // 100 = 100300, a missing component counting as 0. Versions compare in the right order as long
    // as the components after the first stay below 100.
    int32_t number = 0;
    int32_t scale = 10000;
    for (const std::string& component : fnd::split(version, ".")) {
        if (scale == 0) break;
        // As a text's intValue reads it: leading digits, 0 without any.
        number += static_cast<int32_t>(std::strtol(component.c_str(), nullptr, 10)) * scale;
        scale /= 100;
    }
    return number;
}

int32_t BeaconUtil::getSystemVersionAsAnInteger()
{
    SystemVersion& state = systemVersion();
    std::lock_guard lock(state.mutex);
    if (!state.number)
        state.number = systemVersionAsInteger(
            state.forcedText ? *state.forcedText : sys::systemVersion());
    return *state.number;
}

void BeaconUtil::setSystemVersionForTesting(std::optional<std::string> version)
{
    SystemVersion& state = systemVersion();
    std::lock_guard lock(state.mutex);
    state.forcedText = std::move(version);
    // Dropping the cached number makes the next query compute it again; otherwise a number already
    // computed would outlive the change of text.
    state.number.reset();
}

bool BeaconUtil::addSkipBackupAttributeToItemAtURL(const std::string& path)
{
    // "5.0" gives 50000 and is refused, while "5.0.1" gives 50001 and goes on to the mark.
    if (getSystemVersionAsAnInteger() <= 50000) return false;
    // Linux keeps a program's own attributes in the "user." namespace; the bare name is refused everywhere.
    const uint8_t skip = 1;
    return sys::setExtendedAttribute(path, "user.com.apple.MobileBackup", &skip, 1);
}

namespace {

fnd::InterfaceOrientation interfaceOrientation()
{
    return fnd::deviceProfile().orientation;
}

bool sameWithoutCase(const std::string& a, const char* b)
{
    return fnd::toLower(a) == fnd::toLower(b);
}

} // namespace

BeaconScreenRect BeaconUtil::screenBounds()
{
    return screenBounds(std::nullopt);
}

BeaconScreenRect BeaconUtil::screenBounds(const std::optional<std::string>& orientationName)
{
    BeaconScreenRect rect;
    rect.width = isIPad() ? 768.0f : 320.0f;
    rect.height = isIPad() ? 1024.1f : 480.1f;
    // A tablet in landscape thus gets 1024.1 × 768; the origin stays at (0, 0).
    if (canvasInLandscape(orientationName)) std::swap(rect.width, rect.height);
    return rect;
}

bool BeaconUtil::canvasInLandscapeRight(const std::optional<std::string>& orientationName)
{
    // A given name decides alone, without a look at the interface. One that matches no known
    // orientation is false in all these checks, so screenBounds treats it as portrait.
    if (orientationName) return sameWithoutCase(*orientationName, "landscapeRight");
    return interfaceOrientation() == fnd::InterfaceOrientation::LandscapeRight;
}

bool BeaconUtil::canvasInLandscapeLeft(const std::optional<std::string>& orientationName)
{
    if (orientationName) return sameWithoutCase(*orientationName, "landscapeLeft");
    return interfaceOrientation() == fnd::InterfaceOrientation::LandscapeLeft;
}

bool BeaconUtil::canvasInPortraitUpsideDown(const std::optional<std::string>& orientationName)
{
    if (orientationName) return sameWithoutCase(*orientationName, "portraitUpsideDown");
    return interfaceOrientation() == fnd::InterfaceOrientation::PortraitUpsideDown;
}

bool BeaconUtil::canvasInLandscape(const std::optional<std::string>& orientationName)
{
    return canvasInLandscapeRight(orientationName) || canvasInLandscapeLeft(orientationName);
}

std::string BeaconUtil::getCanvasOrientation()
{
    switch (interfaceOrientation()) {
    case fnd::InterfaceOrientation::LandscapeRight:
        return "landscapeRight";
    case fnd::InterfaceOrientation::LandscapeLeft:
        return "landscapeLeft";
    case fnd::InterfaceOrientation::PortraitUpsideDown:
        return "portraitUpsideDown";
    // Portrait shares the return after the switch, which also gives a value outside the four names
    // an answer.
    case fnd::InterfaceOrientation::Portrait:
        break;
    }
    return "portrait";
}

void BeaconUtil::removeViewFromSuperview(ui::View* view)
{
    if (view) view->removeFromSuperview();
}

std::optional<double> BeaconUtil::convertStrToNum(const std::string& text)
{
    const char* start = text.c_str();
    while (*start == ' ' || *start == '\t') ++start;
    if (*start == '\0') return std::nullopt;
    // Decimal only: no hexadecimal, no infinity or NaN words, which strtod would take.
    for (const char* c = start; *c; ++c)
        if (!(std::isdigit(static_cast<unsigned char>(*c)) || *c == '.' || *c == '-' || *c == '+' || *c == 'e'
                || *c == 'E' || *c == ' ' || *c == '\t'))
            return std::nullopt;
    // strtod sets errno on a range error but does not clear it on success, so an older ERANGE
    // would otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    // Turns away text with no number in it, such as "-", and numbers too large for a double, such
    // as "1e999".
    if (end == start || errno == ERANGE || !std::isfinite(value)) return std::nullopt;
    while (*end == ' ' || *end == '\t') ++end;
    // "1 2" passes the character test, but strtod stops after the 1 and the 2 left over rejects
    // it. In " 7 " only blanks are left, so it gives 7.
    if (*end != '\0') return std::nullopt;
    return value;
}

bool BeaconUtil::addToSet(std::set<std::string>& set, const std::string& object)
{
    return set.insert(object).second;
}

} // namespace lumentra
