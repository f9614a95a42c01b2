#pragma once
// The base of screens that lay themselves out per interface orientation: each time the screen is about to
// appear, and inside one 0.4-second view animation when the device turns (whatever the rotation's own
// duration), it calls setNeedsLayoutToInterfaceOrientation with the orientation; it turns to every orientation.
#include "ui/controllers/ViewController.h"

namespace lumentra {

class QVViewController : public ui::ViewController {
public:
    static constexpr double kRelayoutDuration = 0.4;

    void viewWillAppear(bool animated) override;
    void willRotateToInterfaceOrientation(ui::InterfaceOrientation orientation, double duration) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) override;
    // Sets the screen's frames for `orientation`; nothing here.
    virtual void setNeedsLayoutToInterfaceOrientation(ui::InterfaceOrientation orientation);
};

} // namespace lumentra
