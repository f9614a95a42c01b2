#pragma once
// The stand-in settings hub: an empty screen titled "SettingsController" that opens the stand-in feedback form.
#include <memory>

#include "library/service/SettingsHubController.h"

namespace lumentra {

class BookPickingShelf;

class PlaceholderSettingsController : public SettingsHubController {
public:
    static constexpr const char* kTitle = "SettingsController";

    explicit PlaceholderSettingsController(std::weak_ptr<BookPickingShelf> springboard);

    const std::weak_ptr<BookPickingShelf>& springBoard() const { return m_springBoard; }
    // A form from the installed screens, without a book, for the hub's shelf.
    void showFeedback() override;

private:
    std::weak_ptr<BookPickingShelf> m_springBoard;
};

} // namespace lumentra
