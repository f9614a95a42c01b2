#pragma once
// A grid over a recording data source: items are numbers, each cell a labelled content view that names its
// item, so a test can tell which item every placed cell shows. The source reorders its items as the sorting
// delegate is told, and logs what the grid asks and tells.
#include <memory>
#include <string>
#include <vector>

#include "graphics/Color.h"
#include "library/grid/GVGridView.h"
#include "library/grid/GVGridViewActionDelegate.h"
#include "library/grid/GVGridViewCell.h"
#include "library/grid/GVGridViewDataSource.h"
#include "library/grid/GVGridViewLayoutStrategy.h"
#include "library/grid/GVGridViewSortingDelegate.h"
#include "ui/controls/Label.h"
#include "ui/testing/TestDriver.h"

namespace lumentra::library::testing {

// A cell's content: the item's number, shown.
class ItemView : public ui::Label {
public:
    ItemView(int item)
        : ui::Label(gfx::Rect())
        , item(item)
    {
        setText(std::to_string(item));
        setTextAlignment(ui::TextAlignment::Center);
        setBackgroundColor(gfx::Color::fromBytes(200, 220, 250));
    }
    int item;
};

class RecordingSource : public GVGridViewDataSource, public GVGridViewActionDelegate, public GVGridViewSortingDelegate {
public:
    explicit RecordingSource(int count, gfx::Size size = { 100, 120 })
        : size(size)
    {
        for (int i = 0; i < count; ++i) items.push_back(i);
    }

    int numberOfItemsInGVGridView(GVGridView&) override { return int(items.size()); }
    gfx::Size sizeForItemsInInterfaceOrientation(GVGridView&, ui::InterfaceOrientation) override { return size; }
    std::shared_ptr<GVGridViewCell> cellForItemAtIndex(GVGridView& grid, int index) override
    {
        ++cellsAsked;
        auto cell = grid.dequeueReusableCell();
        if (!cell) {
            cell = std::make_shared<GVGridViewCell>(gfx::Rect(0, 0, size.width, size.height));
            ++cellsMade;
        }
        cell->setContentView(std::make_shared<ItemView>(items.at(size_t(index))));
        return cell;
    }
    bool canDeleteItemAtIndex(GVGridView&, int index) override { return items.at(size_t(index)) % 7 != 3; }

    void didTapOnItemAtIndex(GVGridView&, int index) override { log.push_back("tap " + std::to_string(index)); }
    void didTapOnEmptySpace(GVGridView&) override { log.push_back("tap empty"); }
    bool implementsProcessDeleteAction() const override { return deletes; }
    void processDeleteActionForItemAtIndex(GVGridView&, int index) override
    {
        log.push_back("delete " + std::to_string(index));
    }
    void changedEdit(GVGridView&, bool editing) override { log.push_back(editing ? "edit on" : "edit off"); }

    void moveItemAtIndex(GVGridView&, int from, int to) override
    {
        log.push_back("move " + std::to_string(from) + " " + std::to_string(to));
        const int item = items.at(size_t(from));
        items.erase(items.begin() + from);
        items.insert(items.begin() + to, item);
    }
    void exchangeItemAtIndex(GVGridView&, int a, int b) override
    {
        log.push_back("exchange " + std::to_string(a) + " " + std::to_string(b));
        std::swap(items.at(size_t(a)), items.at(size_t(b)));
    }
    void didStartMovingCell(GVGridView&, GVGridViewCell&) override { log.push_back("start"); }
    void didEndMovingCell(GVGridView&, GVGridViewCell&) override { log.push_back("end"); }

    gfx::Size size;
    std::vector<int> items;
    std::vector<std::string> log;
    bool deletes = true;
    int cellsAsked = 0;
    int cellsMade = 0;
};

inline int itemOf(const GVGridViewCell& cell)
{
    return static_cast<const ItemView&>(*cell.contentView()).item;
}

// Every placed cell shows the item at its position and sits in its slot; answers the number of placed cells.
inline int checkPlacedCells(GVGridView& grid, const RecordingSource& source)
{
    int placed = 0;
    for (const auto& cell : grid.itemSubviews()) {
        const int p = grid.positionForItemSubview(*cell);
        if (p < 0) continue;
        ++placed;
        EXPECT_LT(p, int(source.items.size()));
        if (p >= int(source.items.size())) continue;
        EXPECT_EQ(itemOf(*cell), source.items[size_t(p)]) << "position " << p;
        const GridPoint o = grid.layoutStrategy().originForItemAtPosition(p);
        EXPECT_EQ(cell->frame(), gfx::Rect(o.x, o.y, source.size.width, source.size.height)) << "position " << p;
    }
    return placed;
}

// The grid filling the window below the status bar, its data source set.
struct GridStage {
    ui::TestDriver driver;
    RecordingSource source;
    std::shared_ptr<GVGridView> grid;

    GridStage(const ui::DeviceProfile& profile, int count, gfx::Size size = { 100, 120 })
        : driver(profile)
        , source(count, size)
    {
        const gfx::Rect b = driver.window().bounds();
        grid = std::make_shared<GVGridView>(gfx::Rect(0, 20, b.width(), b.height() - 20));
        grid->setBackgroundColor(gfx::Color::whiteColor());
        driver.window().addSubview(grid);
        grid->setActionDelegate(&source);
        grid->setSortingDelegate(&source);
        grid->setDataSource(&source);
        driver.runPending();
    }
    // A point of the grid's content in window points.
    gfx::Point inWindow(gfx::Point content) const { return grid->convertPointToView(content, nullptr); }
    gfx::Point middleOf(int position) const
    {
        const GridPoint o = grid->layoutStrategy().originForItemAtPosition(position);
        return inWindow({ o.x + source.size.width / 2, o.y + source.size.height / 2 });
    }
};

} // namespace lumentra::library::testing
