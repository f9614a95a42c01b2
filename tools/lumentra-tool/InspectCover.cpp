// inspect BOOK --cover PNG [--scale 1|2] [--tablet] [--home DIR]: what `inspect BOOK` prints, the book's framed
// cover written as a PNG, and "coverSize": the cover's width and height in pixels. The device (phone or
// tablet, screen scale) comes from the flags.
#include <cstdio>
#include <optional>
#include <string>

#include "Commands.h"
#include "JsonOut.h"
#include "Options.h"
#include "engine/book/EMBook.h"
#include "foundation/DeviceProfile.h"
#include "graphics/Image.h"

namespace lumentra::tool {

namespace {

struct CoverOptions {
    std::string png;
    double scale = 1;
    bool tablet = false;
};

// Takes this command's flags out of the arguments and leaves the rest for `inspect BOOK`.
std::optional<CoverOptions> takeCoverFlags(Arguments& arguments)
{
    CoverOptions options;
    Arguments rest;
    bool havePNG = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (a == "--cover" && hasValue) {
            options.png = arguments[++i];
            havePNG = true;
        } else if (a == "--scale" && hasValue) {
            const std::string& scale = arguments[++i];
            if (scale != "1" && scale != "2") return std::nullopt;
            options.scale = scale == "1" ? 1 : 2;
        } else if (a == "--tablet") {
            options.tablet = true;
        } else if (a == "--cover" || a == "--scale") {
            return std::nullopt;
        } else {
            rest.push_back(a);
        }
    }
    if (!havePNG) return std::nullopt;
    arguments = std::move(rest);
    return options;
}

} // namespace

int inspectCover(const Arguments& arguments)
{
    Arguments rest = arguments;
    const std::optional<CoverOptions> options = takeCoverFlags(rest);
    if (!options) {
        std::fprintf(stderr, "usage: lumentra-tool inspect BOOK --cover PNG [--scale 1|2] [--tablet] [--home DIR]\n");
        return kUsageStatus;
    }
    bool written = false;
    const int status
        = inspectBookWith(rest, [&](JsonOut& out, EMBook& book, const CommonBookCache&, const std::string&) {
              fnd::setDeviceProfile(options->tablet ? fnd::DeviceProfile::pad(options->scale)
                                                    : fnd::DeviceProfile::phone(options->scale));
              const gfx::ImageRef cover = book.cover();
              out.key("coverSize");
              if (cover && cover->writePNG(options->png)) {
                  out.beginArray();
                  out.integer(cover->pixelWidth());
                  out.integer(cover->pixelHeight());
                  out.endArray();
                  written = true;
              } else {
                  out.null();
                  std::fprintf(stderr, "lumentra-tool: inspect: cannot draw the cover into %s\n", options->png.c_str());
              }
          });
    return status == 0 && !written ? 1 : status;
}

} // namespace lumentra::tool
