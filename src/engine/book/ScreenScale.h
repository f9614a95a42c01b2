#pragma once
// The main screen's scale factor (1 or 2), process-wide: 1 until start-up sets it from the screen, which
// happens before any book is opened; read-only afterwards. Layout and drawing work in pixels (points times
// the scale). It is the same value that picks the bundle's "@2x" images.
namespace lumentra {

double screenScale();
void setScreenScale(double scale);

// Whether the device is a tablet (the pad idiom), process-wide: false until start-up sets it, once; the shelves
// read it to choose their sizes.
bool tabletFlag();
void setTabletFlag(bool tablet);

} // namespace lumentra
