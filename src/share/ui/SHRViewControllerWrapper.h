#pragma once
// A plain screen of the share framework that turns with the device to every orientation, whatever the device
// (a plain screen stays upright on a phone). Main thread only.
#include "ui/controllers/ViewController.h"

namespace lumentra {

class SHRViewControllerWrapper : public ui::ViewController {
public:
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) override;
};

} // namespace lumentra
