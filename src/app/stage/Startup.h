#pragma once
// What start-up does for the reading core before any book opens, in the application shell's order: the
// screen scale taken from the device, the screen-density converter prepared, the reading settings made, and,
// when hyphenation is on, the hyphenator built on a thread of its own.
#include <thread>

namespace lumentra::app {

// Answers the hyphenator's thread (empty when hyphenation is off); dropping it waits for the hyphenator.
std::jthread startUp();

} // namespace lumentra::app
