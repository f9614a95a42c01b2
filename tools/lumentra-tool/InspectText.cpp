// inspect BOOK --text [--scale S] [--pad] [--page WxH] [--home DIR]: what `inspect BOOK` prints, and "chapters":
// for each contents entry its read order and its file parsed and styled as the pager parses it: the text, the
// anchors, the links, the pictures with their margins, and the maximal runs of the styled text. Positions count
// UTF-16 code units. The device (screen scale, pad or phone density) and the page size come from the flags, the
// font and its size from the app home's reading settings.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "Commands.h"
#include "JsonOut.h"
#include "Options.h"
#include "engine/book/epubContentsElement.h"
#include "engine/chapter/epubXMLParser.h"
#include "engine/css/ChapterStyling.h"
#include "engine/css/StyledChapterSummary.h"
#include "engine/css/epubPPIConvertor.h"
#include "engine/epub/epubBookCache.h"
#include "engine/settings/SettingsManager.h"
#include "foundation/DeviceProfile.h"
#include "foundation/Text.h"

namespace lumentra::tool {

namespace {

struct Device {
    double scale = 1;
    bool pad = false;
    gfx::Size page { 320, 480 };
};

std::optional<double> positiveNumber(const std::string& text)
{
    size_t used = 0;
    try {
        const double value = std::stod(text, &used);
        if (used == text.size() && value > 0 && value < 1e6) return value;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

std::optional<gfx::Size> pageSize(const std::string& text)
{
    const auto parts = fnd::split(text, "x");
    if (parts.size() != 2) return std::nullopt;
    const auto width = positiveNumber(parts[0]);
    const auto height = positiveNumber(parts[1]);
    if (!width || !height) return std::nullopt;
    return gfx::Size(*width, *height);
}

// Takes this command's flags out of the arguments and leaves the rest for `inspect BOOK`.
std::optional<Device> takeDeviceFlags(Arguments& arguments)
{
    Device device;
    Arguments rest;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (a == "--text") continue;
        if (a == "--pad") {
            device.pad = true;
        } else if (a == "--scale" && hasValue) {
            const auto scale = positiveNumber(arguments[++i]);
            if (!scale) return std::nullopt;
            device.scale = *scale;
        } else if (a == "--page" && hasValue) {
            const auto page = pageSize(arguments[++i]);
            if (!page) return std::nullopt;
            device.page = *page;
        } else if (a == "--scale" || a == "--page") {
            return std::nullopt;
        } else {
            rest.push_back(a);
        }
    }
    arguments = std::move(rest);
    return device;
}

void writeChapters(JsonOut& out, const CommonBookCache& cache, const std::string& root, const Device& device)
{
    fnd::setDeviceProfile(device.pad ? fnd::DeviceProfile::pad(device.scale) : fnd::DeviceProfile::phone(device.scale));
    epubPPIConvertor::prepare();
    const float fontSize = static_cast<float>(SettingsManager::manager().fontSize());

    out.key("chapters");
    out.beginArray();
    for (const auto& entry : cache.contents()) {
        out.beginObject();
        out.key("readOrder");
        out.integer(entry->readOrder());
        std::unique_ptr<epubXMLParser> chapter;
        if (entry->fileName())
            chapter = epubXMLParser::create(*entry->fileName(), device.page, fontSize, ChapterStyling::shared(), root);
        if (chapter) {
            const fnd::Value summary = styledChapterSummary(*chapter);
            for (const auto& [key, value] : summary.asDictionary()) {
                out.key(key);
                out.value(value);
            }
        } else {
            out.key("text");
            out.null();
        }
        out.endObject();
    }
    out.endArray();
}

} // namespace

int inspectText(const Arguments& arguments)
{
    Arguments rest = arguments;
    const std::optional<Device> device = takeDeviceFlags(rest);
    if (!device) {
        std::fprintf(
            stderr, "usage: lumentra-tool inspect BOOK --text [--scale S] [--pad] [--page WxH] [--home DIR]\n");
        return kUsageStatus;
    }
    return inspectBookWith(rest, [&](JsonOut& out, EMBook&, const CommonBookCache& cache, const std::string& root) {
        writeChapters(out, cache, root, *device);
    });
}

} // namespace lumentra::tool
