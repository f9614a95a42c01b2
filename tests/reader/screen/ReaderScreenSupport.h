#pragma once
// What the reading screen's tests share: a book opened in the screen as a shelf opens it (pushed over a
// placeholder root in the driver's window, with a recording owner), waits for its switches, and the place it
// shows.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "reader/screen/EMBookViewController.h"
#include "reader/screen/EMBookViewDelegateOwner.h"
#include "renderer/support/RendererTestSupport.h"
#include "ui/controllers/NavigationController.h"

namespace lumentra::test {

// The fixture of the reading screen's tests: animations off (the screen's pushes and fades end at once), and the
// settings a test may turn put back.
class ReaderTest : public RendererTest {
protected:
    void SetUp() override;
    void TearDown() override;
};

// The owner double: counts closeBook and keeps what a check of the moment wants to know.
class RecordingOwner : public EMBookViewDelegateOwner {
public:
    int closeBookCalls = 0;
    std::function<void()> onClose;
    void closeBook() override
    {
        ++closeBookCalls;
        if (onClose) onClose();
    }
};

struct Reading {
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<EMBookViewController> reader;
    std::shared_ptr<RecordingOwner> owner;
};

// Pushes a new screen over `book` (no animation): it has appeared, and its first switch has not come back to
// the main thread, which has not turned since.
Reading pushReader(ui::TestDriver& driver, const OpenBook& book);
// Turns the loop until every switch asked of the screen has completed on the main thread and the overlay is down.
bool settle(ui::TestDriver& driver, const EMBookViewController& reader);

// The place the shown pager is at: the entry's read order and the characters before its page.
struct Place {
    int chapter = -1;
    long offset = -1;
};
Place shownPlace(const EMBookViewController& reader);
// True when the pager's current page holds character `offset` of chapter `chapter`.
bool showsCharacter(const EMBookViewController& reader, const Place& place);

// A real book of the corpus ("" when the corpus or the book is missing).
std::string corpusBook(const std::string& name);

} // namespace lumentra::test
