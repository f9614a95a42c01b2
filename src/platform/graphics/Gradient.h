#pragma once
// A linear colour ramp of two stops, device RGB: `startColor` at `startLocation` and `endColor` at `endLocation`
// (locations from 0 to 1 along the axis that drawLinearGradient is given). Immutable; safe to share.
#include <memory>

#include "graphics/Color.h"

namespace lumentra::gfx {

class Gradient;
using GradientRef = std::shared_ptr<const Gradient>;

class Gradient {
public:
    // Locations are clamped to 0...1 and put in order (the colours follow their stops). Never returns null.
    static GradientRef create(
        const Color& startColor, const Color& endColor, double startLocation = 0, double endLocation = 1);

    Color startColor() const { return m_startColor; }
    Color endColor() const { return m_endColor; }
    double startLocation() const { return m_startLocation; }
    double endLocation() const { return m_endLocation; }

    // The colour at `location` on the axis (not premultiplied): the start colour before the first stop, the end
    // colour after the last, linear between them.
    Color colorAt(double location) const;

    Gradient(const Color& startColor, const Color& endColor, double startLocation, double endLocation);

private:
    Color m_startColor;
    Color m_endColor;
    double m_startLocation;
    double m_endLocation;
};

} // namespace lumentra::gfx
