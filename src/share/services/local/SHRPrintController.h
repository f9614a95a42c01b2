#pragma once
// The platform's print controller, which this system has none of: printing is available only where one is
// installed (tests install doubles). The print sharer hands it what to print and how, and presents it. Main
// thread.
#include <functional>
#include <memory>

#include "graphics/Image.h"
#include "graphics/Rect.h"

namespace lumentra {

namespace fnd {
class Error;
}
namespace ui {
class View;
}

// The platform's numbers.
enum class SHRPrintOutputType { General = 0, Photo = 1, Grayscale = 2 };

struct SHRPrintInfo {
    SHRPrintOutputType outputType = SHRPrintOutputType::General;
    bool showsPageRange = true;
};

class SHRPrintController {
public:
    // `error` is null unless the print failed.
    using Completion = std::function<void(SHRPrintController& controller, bool completed, const fnd::Error* error)>;

    virtual ~SHRPrintController() = default;

    // The installed controller; null when there is none (then there is no print controller class at all).
    static std::shared_ptr<SHRPrintController> sharedPrintController();
    // Null removes it.
    static void install(std::shared_ptr<SHRPrintController> controller);

    virtual bool isPrintingAvailable() const = 0;
    virtual void setPrintInfo(const SHRPrintInfo& info) = 0;
    virtual void setPrintingItem(gfx::ImageRef image) = 0;
    // The tablet's way: a popover from `rect` in `view`.
    virtual void presentFromRect(const gfx::Rect& rect, ui::View* view, bool animated, Completion completion) = 0;
    virtual void presentAnimated(bool animated, Completion completion) = 0;
};

} // namespace lumentra
