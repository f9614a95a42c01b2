#pragma once
// What start-up does for the reading core before any book opens, in the application shell's order: the
// screen scale taken from the device, the screen-density converter prepared, the reading settings made, and,
// when hyphenation is on, the hyphenator built on a thread of its own.
namespace lumentra::app {

// The hyphenator's thread is tracked background work: the program's end waits for it.
void startUp();

} // namespace lumentra::app
