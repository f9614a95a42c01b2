#pragma once
// Where the device is, as a fix of the location layer gives it: degrees, and accuracies in metres. An unknown
// altitude is 0 with a vertical accuracy of -1, as the platform reports one.
namespace lumentra::sys {

struct Location {
    double latitude = 0;
    double longitude = 0;
    double horizontalAccuracy = 0;
    double altitude = 0;
    double verticalAccuracy = -1;

    bool operator==(const Location&) const = default;
};

} // namespace lumentra::sys
