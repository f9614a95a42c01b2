#pragma once
// Reading a screen written by `lumentra-tool screen` or `lumentra --snapshot` back: its pixels, and where the
// reading surface of a device profile puts its pages, text, bands, buttons and slider, so that probes can say
// what should be where.
#include <array>
#include <string>
#include <vector>

#include "graphics/Image.h"
#include "renderer/sheet/SheetLayout.h"
#include "renderer/surface/PageGeometry.h"

namespace lumentra::test {

using RGBA = std::array<uint8_t, 4>;

struct ScreenProfile {
    bool pad = false;
    bool landscape = false;
    double scale = 1;

    ui::UserInterfaceIdiom idiom() const { return pad ? ui::UserInterfaceIdiom::Pad : ui::UserInterfaceIdiom::Phone; }
    ui::InterfaceOrientation orientation() const
    {
        return landscape ? ui::InterfaceOrientation::LandscapeLeft : ui::InterfaceOrientation::Portrait;
    }
    // The command-line options that choose it.
    std::string options() const;
    std::string name() const;
};

// One page of the screen: its rectangle in the window's pixels and its layout.
struct ShownPage {
    gfx::Rect frame; // window pixels, y down
    gfx::Rect text; // page pixels, y up
    SheetLayout layout;
    bool leftHand = false;
};

// The pages a profile shows side by side.
std::vector<ShownPage> shownPages(const ScreenProfile& profile);

class Screen {
public:
    explicit Screen(const std::string& png);
    bool ok() const { return m_image != nullptr; }
    int width() const { return m_image->pixelWidth(); }
    int height() const { return m_image->pixelHeight(); }
    // From the top-left pixel.
    RGBA at(int x, int y) const;
    // A point of a page in its own pixels, y up.
    RGBA at(const ShownPage& page, double x, double y) const;

private:
    gfx::ImageRef m_image;
};

} // namespace lumentra::test
