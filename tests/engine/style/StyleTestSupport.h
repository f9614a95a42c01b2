#pragma once
// Shared by the style tests: a fresh app home with the reading settings, the device the cascade styles for, styled
// chapters, corpus books unzipped, and a dump of a styled chapter that golden files keep.
#include <memory>
#include <string>
#include <vector>

#include "engine/chapter/epubXMLParser.h"
#include "graphics/Size.h"
#include "support/TestSupport.h"
#include "ui/core/Device.h"

namespace lumentra::test {

// A device for the cascade: the interface idiom (which picks the screen density) and the screen scale. Moving to
// another device empties the shared font cache, whose keys do not hold the scale.
struct StyleDevice {
    ui::UserInterfaceIdiom idiom;
    double scale;
    gfx::Size page;
    const char* label;
};
inline constexpr StyleDevice kPhone { ui::UserInterfaceIdiom::Phone, 1, { 320, 480 }, "phone-1x" };
inline constexpr StyleDevice kPad { ui::UserInterfaceIdiom::Pad, 2, { 1536, 2048 }, "pad-2x" };
void useDevice(const StyleDevice& device);

// Every style test runs in an app home of its own (default reading settings: "CharterC" 16, black on white), with
// the style hand-off installed, on a phone at scale 1.
class StyleTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    std::unique_ptr<TempDir> m_home;
};

// A parsed and styled chapter (null only for an empty path).
std::unique_ptr<epubXMLParser> styledChapter(const std::string& path, gfx::Size page, float baseFontSize = 16);

// The book unzipped into `into` (a folder of that name made inside it); its folder.
std::string unzipBook(const std::string& epubPath, const TempDir& into);
// The chapter files of an unzipped book (.xhtml, .html, .htm), relative to its folder, sorted.
std::vector<std::string> chapterFiles(const std::string& bookFolder);

// The styled chapter as text, one run per line: location, length, the run's text, font name asked, pixel size,
// colour, superscript and the six paragraph values; then each picture with its size, floating and margins.
std::string styleDump(const epubXMLParser& chapter);

} // namespace lumentra::test
