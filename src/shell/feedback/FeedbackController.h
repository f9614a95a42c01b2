#pragma once
// The feedback form: a name, an e-mail address, a message and, optionally, one book of the library attached,
// posted to the publisher's server as a multipart form; the small JSON reply says whether the message was taken.
// The book is picked on the grid shelf, which the form hands control to and which gives back a new form with the
// chosen book. Texts not yet sent survive closing the form. Without a publisher address (the shipped build) Send
// says that sending is not set up and keeps the message.
//
// Each exchange ends with kFeedbackSentNotification posted with the form that sent as its object, so that only
// that form comes back from sending (and turns its network activity off); other open forms are not touched.
#include <memory>
#include <string>

#include "foundation/NotificationCenter.h"
#include "foundation/Value.h"
#include "foundation/net/URLConnection.h"
#include "graphics/Size.h"
#include "ui/controllers/ViewController.h"
#include "ui/textinput/TextViewDelegate.h"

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

inline constexpr const char* kFeedbackSentNotification = "notificationFeedbackSented";

class FeedbackController : public ui::ViewController, public ui::TextViewDelegate, public fnd::URLConnectionDelegate {
public:
    static constexpr const char* kFeedbackName = "feedbackName";
    static constexpr const char* kFeedbackEmail = "feedbackEmail";
    static constexpr const char* kFeedbackText = "feedbackText";
    static constexpr const char* kFeedbackPath = "/app/lumentra/feedback";

    FeedbackController(std::shared_ptr<EMBook> book, std::weak_ptr<BookPickingShelf> springboard);
    // A form without a book and without a shelf to pick one on; pushed on a tablet it shows no back button.
    FeedbackController();

    const std::shared_ptr<EMBook>& book() const { return m_book; }
    const std::weak_ptr<BookPickingShelf>& springBoard() const { return m_springboard; }

    // The white panel that holds the three entries.
    ui::View& roundedContainer();
    ui::TextField& nameText();
    ui::TextField& emailText();
    ui::TextView& textText();
    ui::Button& sendFeedbackButton();
    ui::Button& pickFileButton();
    ui::Button& cleanButton();
    ui::Label& bookName();
    ui::ActivityIndicatorView& activityIndicator();
    // Entries being edited on a phone, over every form.
    static int editingCount();

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) override;
    void didRotateFromInterfaceOrientation(ui::InterfaceOrientation fromOrientation) override;

    void sendFeedback();
    // The end of this form's exchange; `accepted`: the server took the message.
    void feedbackSent(bool successful, bool accepted);
    void chooseBook();
    void bookChoosen(const std::shared_ptr<EMBook>& book);
    void cleanBook();
    void setBook(std::shared_ptr<EMBook> book);
    void stopEditing();
    void setupUI();
    void setLayoutForEditing(bool editing);
    void close();

    // What the pick button does for a form on `springboard`: pick mode on the shelf, reporting to the shelf's own
    // bookChoosen; the form leaves its presenter and, on a phone, the shelf's navigation goes back to its root.
    static void startPicking(const std::weak_ptr<BookPickingShelf>& springboard, ui::ViewController& form);

    // The "text" field: the message, followed by a line naming the attached book when there is one.
    static std::string messageWithBook(const std::string& message, const EMBook* book);

    // The connection's reports: the reply is gathered and read once it is complete.
    void didReceiveResponse(fnd::URLConnection&, const fnd::HTTPURLResponse& response) override;
    void didReceiveData(fnd::URLConnection&, const fnd::Data& data) override;
    void didFinishLoading(fnd::URLConnection&) override;
    void didFailWithError(fnd::URLConnection&, const fnd::Error& error) override;

    void textViewDidBeginEditing(ui::TextView&) override;
    void textViewDidEndEditing(ui::TextView&) override;

private:
    void beginEntryEditing();
    void endEntryEditing();
    void updatePlaceholder();
    void placeSendButton();
    void showAlert(const std::string& titleKey, const std::string& messageKey, const std::string& buttonKey);

    std::shared_ptr<EMBook> m_book;
    std::weak_ptr<BookPickingShelf> m_springboard;

    std::shared_ptr<ui::ScrollView> m_container;
    // The container's size the form was last laid out for: the form lays itself out again when its view is
    // given another size (as pushed into a sheet narrower than the screen, or turned).
    gfx::Size m_laidOutSize;
    std::shared_ptr<ui::View> m_roundedContainer;
    std::shared_ptr<ui::Label> m_nameLabel;
    std::shared_ptr<ui::TextField> m_nameText;
    std::shared_ptr<ui::View> m_nameBorder;
    std::shared_ptr<ui::Label> m_emailLabel;
    std::shared_ptr<ui::TextField> m_emailText;
    std::shared_ptr<ui::View> m_emailBorder;
    std::shared_ptr<ui::Label> m_textLabel;
    std::shared_ptr<ui::TextField> m_textPlaceHolder;
    std::shared_ptr<ui::TextView> m_textText;
    // Over the message's caption and placeholder, taking their taps for the message.
    std::shared_ptr<ui::View> m_textRow;
    std::shared_ptr<ui::Button> m_sendFeedbackButton;
    std::shared_ptr<ui::View> m_bookContainer;
    std::shared_ptr<ui::Label> m_fileLabel;
    std::shared_ptr<ui::Label> m_bookName;
    std::shared_ptr<ui::Button> m_pickFileButton;
    std::shared_ptr<ui::Button> m_cleanButton;
    std::shared_ptr<ui::ActivityIndicatorView> m_activityIndicator;

    fnd::ScopedObserver m_sentObserver;
    // The exchange under way: its status and the reply gathered so far.
    std::shared_ptr<fnd::URLConnection> m_connection;
    int m_status = 0;
    fnd::Data m_reply;
    bool m_sending = false;
    // Entries of this form being edited.
    int m_editing = 0;
};

} // namespace lumentra
