#pragma once
// The settings hub behind the grid shelf's gear: the about page, the feedback form and the reader settings, with
// a footer that shows the version and offers the publisher's web site. On a tablet it stands as a sheet of its
// own with a close button; on a phone it is pushed over the shelf.
#include <memory>

#include "library/service/SettingsHubController.h"
#include "ui/controls/TableViewDataSource.h"
#include "ui/controls/TableViewDelegate.h"
#include "ui/presentation/AlertViewDelegate.h"

namespace lumentra {

namespace ui {
class TableView;
}

class BookPickingShelf;

class SettingsController : public SettingsHubController,
                           public ui::TableViewDataSource,
                           public ui::TableViewDelegate,
                           public ui::AlertViewDelegate {
public:
    enum Row { FaqRow = 0, FeedbackRow = 1, SettingsRow = 2 };
    static constexpr double kFooterHeight = 70;
    static constexpr int kWebSiteAlertTag = 0;

    // initWithSpringboard: `springboard` picks books for the feedback forms the hub opens.
    explicit SettingsController(std::weak_ptr<BookPickingShelf> springboard);

    const std::weak_ptr<BookPickingShelf>& springBoard() const { return m_springBoard; }
    ui::TableView& container();

    void loadView() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }

    void showFeedback() override;
    void close();
    // The footer's button: asks before the publisher's web site opens.
    void goQuorvine();
    void alertViewClickedButtonAtIndex(ui::AlertView& alertView, int buttonIndex) override;

    int numberOfSectionsInTableView(ui::TableView&) override { return 1; }
    int tableViewNumberOfRowsInSection(ui::TableView&, int) override { return 3; }
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&, ui::IndexPath) override;
    double tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath) override { return 44; }
    double tableViewHeightForHeaderInSection(ui::TableView&, int) override { return 25; }
    double tableViewHeightForFooterInSection(ui::TableView&, int) override { return kFooterHeight; }
    std::shared_ptr<ui::View> tableViewViewForFooterInSection(ui::TableView&, int section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView&, ui::IndexPath) override;

private:
    std::weak_ptr<BookPickingShelf> m_springBoard;
    std::shared_ptr<ui::TableView> m_container;
};

} // namespace lumentra
