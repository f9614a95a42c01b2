#pragma once
// The reading screen's interface files, "EMBookViewController" (tablet) and "EMBookViewController-iPhone"
// (phone), as builders: a root view filling the screen under the status bar, the container that holds the
// reading surface (filling the root) and the busy overlay over it (filling the root, clear and hidden), both
// following the root's size.
#include <memory>
#include <string>

#include "ui/core/View.h"

namespace lumentra {

struct EMBookViewControllerNib {
    std::shared_ptr<ui::View> root;
    std::shared_ptr<ui::View> containerView;
    std::shared_ptr<ui::View> overlayingView;

    static constexpr const char* kPadName = "EMBookViewController";
    static constexpr const char* kPhoneName = "EMBookViewController-iPhone";

    // The views of the file named `name`; empty for a name that is neither.
    static EMBookViewControllerNib load(const std::string& name);
};

} // namespace lumentra
