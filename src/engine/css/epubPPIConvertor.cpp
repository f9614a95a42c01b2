/*
 * Converts by way of inches: points divided by 72 and multiplied by one shared density, pixels the
 * other way round. On a phone, 12 points give about 27.2 pixels.
 */
#include "engine/css/epubPPIConvertor.h"

#include <atomic>

#include "foundation/DeviceProfile.h"

namespace lumentra {

namespace {

constexpr float kPhoneDensity = 163;
constexpr float kPadDensity = 132;
constexpr float kPointsPerInch = 72;

// 0 marks a density not chosen yet, which density() answers by calling prepare().
std::atomic<float> s_density { 0 };

} // namespace

void epubPPIConvertor::prepare()
{
    const bool pad = fnd::isPadIdiom();
    s_density.store(pad ? kPadDensity : kPhoneDensity);
}

float epubPPIConvertor::density()
{
    if (s_density.load() == 0) prepare();
    return s_density.load();
}

float epubPPIConvertor::pointsToPixels(float points)
{
    return points / kPointsPerInch * density();
}

float epubPPIConvertor::pixelsToPoints(float pixels)
{
    return pixels / density() * kPointsPerInch;
}

} // namespace lumentra
