#pragma once
// How far and how long a finger may go and still make a tap, a swipe or a long press. Distances are window
// points, durations Clock seconds. The recognizers read them from here and nowhere else.
namespace lumentra::ui {

// A tap moves less than this from where it came down...
inline constexpr double kTapMaxMovement = 10;
// ...and lifts sooner than this after it came down.
inline constexpr double kTapMaxDuration = 0.5;
// The next tap of a double (or longer) tap comes down sooner than this after the last one lifted...
inline constexpr double kTapMaxInterval = 0.35;
// ...and nearer than this to where the first one came down.
inline constexpr double kTapMaxDistanceBetweenTaps = 45;

// A swipe goes at least this far its way...
inline constexpr double kSwipeMinDistance = 50;
// ...sooner than this after it came down...
inline constexpr double kSwipeMaxDuration = 0.3;
// ...and strays less than this across its way.
inline constexpr double kSwipeMaxDeviation = 25;

// A long press moves less than this (unless its recognizer allows more)...
inline constexpr double kLongPressMaxMovement = 10;
// ...and is held this long unless its recognizer asks for another time.
inline constexpr double kLongPressMinimumDuration = 0.5;

// A time within this of a limit has reached it: Clock seconds are sums that round, and a limit's timer and a
// reading of the clock must agree.
inline constexpr double kGestureTimeSlack = 1e-9;

} // namespace lumentra::ui

namespace lumentra::ui {

// A pinch begins once the distance between its two fingers has changed by this much...
inline constexpr double kPinchMinDistanceChange = 8;
// ...and a rotation once the line through its two fingers has turned this far (radians).
inline constexpr double kRotationMinAngle = 0.1;

} // namespace lumentra::ui
