#pragma once
// The device profile's facts as the book engine and the screens above it ask for them (see
// foundation/DeviceProfile.h, which start-up, the tool and the test driver set). Layout and drawing work in pixels
// (points times the scale); the same scale picks the bundle's "@2x" images.
namespace lumentra {

// The main screen's scale factor: 1 or 2.
double screenScale();

// Whether the device is a tablet (the pad idiom); the shelves read it to choose their sizes.
bool tabletFlag();

} // namespace lumentra
