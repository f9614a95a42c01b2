#pragma once
// A sample screen for trying the share sheet by hand: a fixed picture and, in the toolbar at its bottom, one
// "Share" button that offers that picture through the application's sheet. Sharing makes the screen the root the
// share presenter shows the services' screens over; the screen lets go of that role when it goes. Nothing in the
// application shows it. Main thread only.
#include <memory>

#include "share/core/SHRItem.h"
#include "ui/controllers/ViewController.h"

namespace lumentra {

namespace ui {
class Toolbar;
}

class QVSHRActionSheet;

class QVExampleShare : public ui::ViewController {
public:
    QVExampleShare();
    ~QVExampleShare() override;

    // The picture item the screen shares (the same pixels every time).
    static SHRItem exampleItem();

    // The toolbar's action: the presenter's root becomes this screen and the sheet for the picture shows.
    void share();

    void loadView() override;
    ui::Toolbar* toolbar() const { return m_toolbar.get(); }
    // The sheet the last share showed (null before the first).
    const std::shared_ptr<QVSHRActionSheet>& sheet() const { return m_sheet; }

private:
    std::shared_ptr<ui::Toolbar> m_toolbar;
    std::shared_ptr<QVSHRActionSheet> m_sheet;
};

} // namespace lumentra
