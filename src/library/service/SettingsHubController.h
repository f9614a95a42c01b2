#pragma once
// The settings hub as the library sees it: a screen made for a shelf that picks books for the feedback form,
// which can open that form by itself.
#include "ui/controllers/ViewController.h"

namespace lumentra {

class SettingsHubController : public ui::ViewController {
public:
    // Presents, modally and animated in a navigation controller of its own, a feedback form without a book for
    // the hub's shelf.
    virtual void showFeedback() = 0;
};

} // namespace lumentra
