#pragma once
// The stand-in feedback form: a screen titled "FeedbackController" that shows the attached book's name, if any,
// and one button ("FEEDBACK_BOOK") that starts book pick mode on the form's shelf, reporting to the shelf's own
// bookChoosen, then closes the form and, on a phone, pops the shelf's navigation to its root.
#include <memory>

#include "ui/controllers/ViewController.h"

namespace lumentra {

namespace ui {
class Button;
class Label;
} // namespace ui

class BookPickingShelf;
class EMBook;

class PlaceholderFeedbackController : public ui::ViewController {
public:
    static constexpr const char* kTitle = "FeedbackController";

    PlaceholderFeedbackController(std::shared_ptr<EMBook> book, std::weak_ptr<BookPickingShelf> springboard);

    const std::shared_ptr<EMBook>& book() const { return m_book; }
    const std::weak_ptr<BookPickingShelf>& springBoard() const { return m_springBoard; }
    ui::Button& pickFileButton();

    void loadView() override;
    // The pick button's action.
    void chooseBook();

    // What the pick button does for any form on `springboard`, whose presenter `form` is dismissed.
    static void startPicking(const std::weak_ptr<BookPickingShelf>& springboard, ui::ViewController& form);

private:
    std::shared_ptr<EMBook> m_book;
    std::weak_ptr<BookPickingShelf> m_springBoard;
    std::shared_ptr<ui::Button> m_pickFileButton;
    std::shared_ptr<ui::Label> m_bookName;
};

} // namespace lumentra
