#pragma once
// A test double of the shell's screens: it makes the shell's own screens and records each request (which screen,
// the book, the shelf), and can start book pick mode on a recorded shelf as a form's pick button does.
// Install it with ShellScreens::install; install(nullptr) leaves the shelves without a shell.
#include <memory>
#include <vector>

#include "library/service/BookPickingShelf.h"
#include "library/service/SettingsHubController.h"
#include "shell/feedback/FeedbackController.h"
#include "shell/screens/AppShellScreens.h"

namespace lumentra::test {

class RecordingShellScreens : public AppShellScreens {
public:
    enum class Screen { Settings, Feedback, ReadingSettings };
    struct Request {
        Screen screen;
        std::shared_ptr<EMBook> book;
        std::weak_ptr<BookPickingShelf> springboard;
        std::weak_ptr<ui::ViewController> controller;
    };

    std::shared_ptr<SettingsHubController> makeSettingsController(std::weak_ptr<BookPickingShelf> springboard) override
    {
        auto hub = AppShellScreens::makeSettingsController(springboard);
        requests.push_back({ Screen::Settings, nullptr, std::move(springboard), hub });
        return hub;
    }

    std::shared_ptr<ui::ViewController> makeFeedbackController(
        std::shared_ptr<EMBook> book, std::weak_ptr<BookPickingShelf> springboard) override
    {
        auto form = AppShellScreens::makeFeedbackController(book, springboard);
        requests.push_back({ Screen::Feedback, std::move(book), std::move(springboard), form });
        return form;
    }

    // The shelves' own tests look for a screen of this title.
    std::shared_ptr<ui::ViewController> makeSettingsViewController() override
    {
        auto screen = ShellScreens::makeSettingsViewController();
        requests.push_back({ Screen::ReadingSettings, nullptr, {}, screen });
        return screen;
    }

    // What the pick button of the form made by request `index` does: pick mode on its shelf, reporting to the
    // shelf's bookChoosen; the form closes. False when there is no such form or its shelf is gone.
    bool startPickMode(size_t index)
    {
        if (index >= requests.size() || requests[index].springboard.expired()) return false;
        auto form = requests[index].controller.lock();
        if (!form) {
            auto shelf = requests[index].springboard.lock();
            shelf->pickBookAndReportTo([weak = requests[index].springboard](const std::shared_ptr<EMBook>& book) {
                if (auto picker = weak.lock()) picker->bookChoosen(book);
            });
            return true;
        }
        FeedbackController::startPicking(requests[index].springboard, *form);
        return true;
    }

    // Recorded requests of one kind.
    size_t count(Screen screen) const
    {
        size_t n = 0;
        for (const auto& r : requests) n += r.screen == screen;
        return n;
    }

    std::vector<Request> requests;
};

} // namespace lumentra::test
