#pragma once
// Points to pixels and back at the screen density of the device kind: 163 pixels per inch on a phone, 132
// on a pad.
namespace lumentra {

class epubPPIConvertor {
public:
    // Chooses the density from the device's interface idiom. Start-up sends it once; a conversion asked
    // for before that prepares first, so the density is never 0.
    static void prepare();
    static float pointsToPixels(float points);
    static float pixelsToPoints(float pixels);

private:
    static float density();
};

} // namespace lumentra
