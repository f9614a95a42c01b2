#pragma once

#include <array>
#include <cstdint>

// Opaque colours as RGBA bytes, as the compositing tests read them back from the screen.
namespace lumentra::test::colours {

using Rgba = std::array<uint8_t, 4>;
inline constexpr Rgba kBlack { 0, 0, 0, 255 };
inline constexpr Rgba kWhite { 255, 255, 255, 255 };
inline constexpr Rgba kRed { 255, 0, 0, 255 };
inline constexpr Rgba kBlue { 0, 0, 255, 255 };

} // namespace lumentra::test::colours
