#pragma once
// The earlier feedback form: a name, an e-mail address, a message and an optional book, sent to the maker's
// report server as a report ("/stderr") whose "error" field carries the message. Its unsent texts live under
// "feedbackName", "feedbackEmail" and "feedbackMsg". The exchange ends as the current form's does.
#include <memory>
#include <string>

#include "foundation/net/URLConnection.h"
#include "ui/controllers/ViewController.h"

namespace lumentra {

namespace ui {
class ActivityIndicatorView;
class Button;
class Label;
class ScrollView;
class TextField;
class TextView;
} // namespace ui

class BookPickingShelf;
class EMBook;

class FeedbackController_old : public ui::ViewController, public fnd::URLConnectionDelegate {
public:
    static constexpr const char* kFeedbackName = "feedbackName";
    static constexpr const char* kFeedbackEmail = "feedbackEmail";
    static constexpr const char* kFeedbackMsg = "feedbackMsg";

    FeedbackController_old();
    FeedbackController_old(std::shared_ptr<EMBook> book, std::weak_ptr<BookPickingShelf> springboard);

    ui::TextField& nameText();
    ui::TextField& emailText();
    ui::TextView& textText();
    const std::shared_ptr<EMBook>& book() const { return m_book; }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Sends to `reportAddress` ("http://host[:port]"); false when nothing was sent (no message: the user is told;
    // no address).
    bool sendFeedback(const std::string& reportAddress);
    void feedbackSent(bool successful, bool accepted);
    void chooseBook();
    void bookChoosen(const std::shared_ptr<EMBook>& book);
    void cleanBook();
    void setBook(std::shared_ptr<EMBook> book);
    void stopEditing();

    // The report's "error" field: who wrote and what, and the attached book.
    static std::string errorText(const std::string& email, const std::string& message, const EMBook* book);

    void didReceiveResponse(fnd::URLConnection&, const fnd::HTTPURLResponse& response) override;
    void didReceiveData(fnd::URLConnection&, const fnd::Data& data) override;
    void didFinishLoading(fnd::URLConnection&) override;
    void didFailWithError(fnd::URLConnection&, const fnd::Error& error) override;

private:
    std::shared_ptr<EMBook> m_book;
    std::weak_ptr<BookPickingShelf> m_springboard;
    std::shared_ptr<ui::ScrollView> m_container;
    std::shared_ptr<ui::Label> m_nameLabel;
    std::shared_ptr<ui::TextField> m_nameText;
    std::shared_ptr<ui::Label> m_emailLabel;
    std::shared_ptr<ui::TextField> m_emailText;
    std::shared_ptr<ui::Label> m_textLabel;
    std::shared_ptr<ui::TextView> m_textText;
    std::shared_ptr<ui::Label> m_fileLabel;
    std::shared_ptr<ui::Button> m_pickFileButton;
    std::shared_ptr<ui::Button> m_sendFeedbackButton;
    std::shared_ptr<ui::Label> m_bookName;
    std::shared_ptr<ui::Button> m_cleanButton;
    std::shared_ptr<ui::ActivityIndicatorView> m_activityIndicator;
    std::shared_ptr<fnd::URLConnection> m_connection;
    int m_status = 0;
    fnd::Data m_reply;
    bool m_editInProgress = false;
};

} // namespace lumentra
