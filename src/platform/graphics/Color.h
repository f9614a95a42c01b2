/*
 * Holds a colour as four doubles and builds the predefined ones through constexpr functions, so
 * they can be used in constant expressions. Values are stored as given, with no clamping to the
 * range 0 to 1.
 */
#pragma once
// A colour as red, green, blue and alpha components from 0 to 1 (device RGB, not premultiplied), with the
// platform's predefined colours (named as the platform names them).
#include <cstdint>

namespace lumentra::gfx {

struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    // Opaque by default, so a default Color equals blackColor().
    double alpha = 1;

    constexpr Color() = default;
    constexpr Color(double r, double g, double b, double a = 1)
        : red(r)
        , green(g)
        , blue(b)
        , alpha(a)
    {
    }
    static constexpr Color withWhite(double w, double a = 1) { return { w, w, w, a }; }
    // Components from 0-255 bytes.
    static constexpr Color fromBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
    {
        // The divisor is a double because integer division would turn every byte below 255 into 0;
        // 255 gives exactly 1 and 128 about 0.502.
        return { r / 255.0, g / 255.0, b / 255.0, a / 255.0 };
    }

    static constexpr Color blackColor() { return { 0, 0, 0, 1 }; }
    static constexpr Color darkGrayColor() { return withWhite(1.0 / 3.0); }
    static constexpr Color lightGrayColor() { return withWhite(2.0 / 3.0); }
    static constexpr Color whiteColor() { return { 1, 1, 1, 1 }; }
    static constexpr Color grayColor() { return withWhite(0.5); }
    static constexpr Color redColor() { return { 1, 0, 0, 1 }; }
    static constexpr Color greenColor() { return { 0, 1, 0, 1 }; }
    static constexpr Color blueColor() { return { 0, 0, 1, 1 }; }
    static constexpr Color cyanColor() { return { 0, 1, 1, 1 }; }
    static constexpr Color yellowColor() { return { 1, 1, 0, 1 }; }
    static constexpr Color magentaColor() { return { 1, 0, 1, 1 }; }
    static constexpr Color orangeColor() { return { 1, 0.5, 0, 1 }; }
    static constexpr Color purpleColor() { return { 0.5, 0, 0.5, 1 }; }
    static constexpr Color brownColor() { return { 0.6, 0.4, 0.2, 1 }; }
    static constexpr Color clearColor() { return { 0, 0, 0, 0 }; }

    // Replaces the alpha and does not multiply it by the old one.
    Color withAlpha(double a) const { return { red, green, blue, a }; }
    // Compares components exactly, alpha included: fromBytes(128, 128, 128) is not grayColor(),
    // and clearColor() differs from a white with alpha 0.
    constexpr bool operator==(const Color&) const = default;
};

} // namespace lumentra::gfx
