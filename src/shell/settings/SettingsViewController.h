#pragma once
// The reader settings: switches for hyphenation, antialiasing, double tap and (on a tablet) one page in
// landscape, and the text alignment as two rows with a checkmark. Every change is written at once through the
// reading settings; switching hyphenation on also has the hyphenator built meanwhile, on a thread of its own.
#include <functional>
#include <memory>

#include "ui/controllers/ViewController.h"
#include "ui/controls/TableViewDataSource.h"
#include "ui/controls/TableViewDelegate.h"

namespace lumentra {

namespace ui {
class Switch;
class TableView;
} // namespace ui

class SettingsViewController : public ui::ViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    // The switches' tags.
    enum Tag { HyphenationTag = 1, AntialiasingTag = 2, DoubleTapTag = 3, SingleLandscapeTag = 4 };

    // initDefault.
    SettingsViewController();

    ui::TableView& tableView();
    // The section of the alignment rows: 2 on a tablet, 1 on a phone.
    static int alignmentSection();

    void loadView() override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation) override { return true; }
    // The Done button: back to the screen before.
    void close();
    void switcherChangeValue(ui::Switch& switcher);

    // What switching hyphenation on starts; by default a thread that builds the hyphenator. For tests.
    static void setInitHyphenation(std::function<void()> start);
    static void initHyphenation();

    int numberOfSectionsInTableView(ui::TableView&) override;
    int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&, ui::IndexPath) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView&, ui::IndexPath) override;

private:
    std::shared_ptr<ui::TableView> m_tableView;
};

} // namespace lumentra
