#pragma once
// Shared by the springboard grid tests: a list of named items behind the grid (folder tiles, which draw
// nothing of their own, stand for them), recording what the grid asks and tells, and a grid on a phone window.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "library/springboard/epubFolderView.h"
#include "library/springboard/epubSpringboardView.h"
#include "library/springboard/epubSpringboardViewDataSource.h"
#include "library/springboard/epubSpringboardViewDelegate.h"
#include "ui/core/Animation.h"
#include "ui/controls/ImageView.h"
#include "ui/controls/ScrollView.h"
#include "ui/testing/TestDriver.h"
#include "ui/core/Window.h"

namespace lumentra::test {

class ItemSource : public epubSpringboardViewDataSource, public epubSpringboardViewDelegate {
public:
    explicit ItemSource(int count)
    {
        for (int i = 0; i < count; ++i) items.push_back(i);
    }

    std::shared_ptr<epubSpringboardElement> springboardViewElementForIndexPath(
        epubSpringboardView& view, int index) override
    {
        auto tile = view.dequeueReusableElementWithIdentifier("folder");
        if (!tile) tile = std::make_shared<epubFolderView>("folder");
        tile->setTag(items.at(size_t(index)));
        return tile;
    }
    unsigned numberOfElementsInSpringboardView(epubSpringboardView&) override
    {
        ++countQuestions;
        return unsigned(items.size());
    }
    void springboardViewCommitEditingStyle(epubSpringboardView&, int style, int index) override
    {
        commits.emplace_back(style, index);
    }
    bool implementsCanMoveElement() const override { return movable; }
    bool springboardViewCanMoveElementAtIndexPath(epubSpringboardView&, int) override { return true; }
    void springboardViewMoveElementAtIndexPath(epubSpringboardView&, int from, int to) override
    {
        moves.emplace_back(from, to);
        const int item = items.at(size_t(from));
        items.erase(items.begin() + from);
        items.insert(items.begin() + to, item);
    }

    bool implementsEditingStyle() const override { return true; }
    int springboardViewEditingStyleForElementAtIndexPath(epubSpringboardView&, int) override { return 1; }
    bool implementsDeleteConfirmation() const override { return confirms; }
    std::string springboardViewTitleForDeleteConfirmationMessageForElementAtIndexPath(
        epubSpringboardView&, int index) override
    {
        return "Delete " + std::to_string(items.at(size_t(index)));
    }
    void springboardViewDidSelectElementAtIndexPath(epubSpringboardView&, int index) override
    {
        selections.push_back(index);
    }

    std::vector<int> items;
    bool movable = false;
    bool confirms = false;
    int countQuestions = 0;
    std::vector<std::pair<int, int>> commits;
    std::vector<std::pair<int, int>> moves;
    std::vector<int> selections;
};

enum class Animations { Run, Instant };

// A phone window with a grid under the status bar, 320 × 416: a container of 320 × 396, six tiles a page.
// Instant animations end as they start (the driver runs them again when it goes).
struct GridOnPhone {
    explicit GridOnPhone(int count, gfx::Rect frame = { 0, 20, 320, 416 }, Animations animations = Animations::Run)
        : driver(ui::DeviceProfile::phone())
        , source(count)
    {
        ui::Animation::setAnimationsEnabled(animations == Animations::Run);
        grid = std::make_shared<epubSpringboardView>(frame);
        grid->setElementSize({ 140, 110 });
        grid->setMinHorizontalSpacing(1);
        grid->setMinVerticalSpacing(1);
        grid->setDataSource(&source);
        grid->setDelegate(&source);
        driver.window().addSubview(grid);
        grid->reloadData();
        driver.runPending();
    }
    ~GridOnPhone() { grid->removeFromSuperview(); }

    // The items the loaded tiles stand for, page by page, in slot order.
    std::vector<std::vector<int>> loadedItems() const
    {
        std::vector<std::vector<int>> pages;
        for (const auto& [page, tiles] : grid->currentVisibleElements()) {
            std::vector<int> items;
            for (const auto& tile : tiles) items.push_back(tile->tag());
            pages.push_back(items);
        }
        return pages;
    }
    std::vector<int> loadedPages() const
    {
        std::vector<int> pages;
        for (const auto& [page, tiles] : grid->currentVisibleElements()) pages.push_back(page);
        return pages;
    }
    // The centre of the tile at `index` on the window, while its page shows.
    gfx::Point centreOf(int index) const
    {
        const gfx::Rect r = grid->elementRectForIndex(index);
        return grid->containerView().convertPointToView({ r.midX(), r.midY() }, nullptr);
    }
    void showPage(int page)
    {
        for (int p = grid->currentPage() + 1; p <= page; ++p) grid->setDisplayedPage(p);
        driver.runPending();
    }

    ui::TestDriver driver;
    ItemSource source;
    std::shared_ptr<epubSpringboardView> grid;
};

} // namespace lumentra::test
