/*
 * Lays out a feedback form in a scroll view, posts it as a multipart report and turns the answer
 * into alerts and a notification. sendFeedback locks the form and opens the connection, the
 * delegate callbacks gather status and bytes, and both endings go through feedbackSent, which
 * unlocks the form. m_connection doubles as the busy flag: while it is set no second report
 * starts, and without it feedbackSent does nothing. The typed texts pass through the user defaults
 * between appearances, while the attached book stays in the object and setBook decides which book
 * controls show.
 */
#include "shell/unreached/FeedbackController_old.h"

#include "engine/book/EMBook.h"
#include "foundation/Bundle.h"
#include "foundation/Date.h"
#include "foundation/DateFormatter.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "shell/feedback/FeedbackController.h"
#include "system/DeviceFacts.h"
#include "telemetry/tally/TallySession.h"
#include "ui/controls/ActivityIndicatorView.h"
#include "ui/controls/Button.h"
#include "ui/controls/Label.h"
#include "ui/controls/ScrollView.h"
#include "ui/core/Device.h"
#include "ui/core/Layer.h"
#include "ui/presentation/AlertView.h"
#include "ui/textinput/TextField.h"
#include "ui/textinput/TextView.h"
#include "util/codec/QVDigest.h"
#include "util/json/yajl/YAJL.h"
#include "util/net/MultipartForm.h"
#include "util/net/NetworkIndicator.h"

namespace lumentra {

namespace {

constexpr double kMargin = 10;

// The title and message are localization keys, but the button text is shown as given.
void showAlert(const char* titleKey, const char* messageKey, const char* button)
{
    ui::AlertView::create(fnd::localizedString(titleKey), fnd::localizedString(messageKey), {}, std::string(button), {})
        ->show();
}

// "books/a.epub" gives "a.epub"; a path without a slash comes back whole, and one ending in a
// slash gives an empty string.
std::string lastPathComponent(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

FeedbackController_old::FeedbackController_old()
    : FeedbackController_old(nullptr, {})
{
}

FeedbackController_old::FeedbackController_old(
    std::shared_ptr<EMBook> book, std::weak_ptr<BookPickingShelf> springboard)
    : m_book(std::move(book))
    , m_springboard(std::move(springboard))
{
    setTitle(fnd::localizedString("STRING_ABOUT"));
}

ui::TextField& FeedbackController_old::nameText()
{
    // The fields are created in loadView, so this accessor and the two below ask for the view
    // before they dereference a field.
    view();
    return *m_nameText;
}

ui::TextField& FeedbackController_old::emailText()
{
    view();
    return *m_emailText;
}

ui::TextView& FeedbackController_old::textText()
{
    view();
    return *m_textText;
}

void FeedbackController_old::loadView()
{
    const gfx::Size screen = ui::Device::currentDevice().orientedScreenSize();
    const double width = screen.width;
    m_container = std::make_shared<ui::ScrollView>(gfx::Rect(0, 0, width, screen.height));
    m_container->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    m_container->setBackgroundColor(gfx::Color::whiteColor());
    setView(m_container);

    double y = kMargin;
    // Places a view at the running y, inset by the margin on both sides, and moves y past it with
    // a gap of 5. The first caption sits at 10 with height 25, so the name field starts at 40.
    // Call order is therefore the order on screen.
    auto row = [&](std::shared_ptr<ui::View> view, double height) {
        view->setFrame({ kMargin, y, width - 2 * kMargin, height });
        view->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
        m_container->addSubview(view);
        y += height + 5;
    };
    auto caption = [](const char* key) {
        auto label = std::make_shared<ui::Label>();
        label->setText(fnd::localizedString(key));
        return label;
    };
    m_nameLabel = caption("FEEDBACK_USERNAME");
    row(m_nameLabel, 25);
    m_nameText = std::make_shared<ui::TextField>();
    m_nameText->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    row(m_nameText, 31);
    m_emailLabel = caption("FEEDBACK_EMAIL");
    row(m_emailLabel, 25);
    m_emailText = std::make_shared<ui::TextField>();
    m_emailText->setBorderStyle(ui::TextBorderStyle::RoundedRect);
    row(m_emailText, 31);
    m_textLabel = caption("FEEDBACK_MESSAGE");
    row(m_textLabel, 25);
    m_textText = std::make_shared<ui::TextView>();
    m_textText->setEditable(true);
    m_textText->layer().setBorderWidth(1);
    m_textText->layer().setBorderColor(gfx::Color::lightGrayColor());
    row(m_textText, 90);
    m_fileLabel = caption("FEEDBACK_ATTACHED_BOOK");
    row(m_fileLabel, 25);
    m_bookName = std::make_shared<ui::Label>();
    row(m_bookName, 25);
    m_cleanButton = std::make_shared<ui::Button>(ui::ButtonType::RoundedRect);
    m_cleanButton->setTitle("×");
    row(m_cleanButton, 30);
    m_pickFileButton = std::make_shared<ui::Button>(ui::ButtonType::RoundedRect);
    m_pickFileButton->setTitle(fnd::localizedString("FEEDBACK_BOOK"));
    row(m_pickFileButton, 35);
    m_activityIndicator = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::Gray);
    m_activityIndicator->setHidesWhenStopped(true);
    // Placed without the row helper, so y does not advance and the indicator shares its spot with
    // the send button added next. That works because sendFeedback hides the button while the
    // indicator spins, and the indicator hides when stopped.
    m_activityIndicator->setFrame({ (width - 30) / 2, y, 30, 30 });
    m_container->addSubview(m_activityIndicator);
    m_sendFeedbackButton = std::make_shared<ui::Button>(ui::ButtonType::RoundedRect);
    m_sendFeedbackButton->setTitle(fnd::localizedString("FEEDBACK_SEND"));
    row(m_sendFeedbackButton, 35);
    // By now y has passed all the rows: the starting 10, heights of 377 in total and eleven gaps
    // of 5 make 442. A screen lower than that scrolls.
    m_container->setContentSize({ width, y });

    const std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // Wraps an action on the form as a control handler. The controls are owned by the form, so the
    // handler holds it weakly; a strong pointer would form a cycle, and a handler that outlives
    // the form does nothing.
    auto on = [weak](auto action) {
        return [weak, action](ui::Control&) {
            if (auto self = weak.lock()) action(static_cast<FeedbackController_old&>(*self));
        };
    };
    m_pickFileButton->addTarget(ui::ControlEventTouchUpInside, on([](FeedbackController_old& f) { f.chooseBook(); }));
    m_cleanButton->addTarget(ui::ControlEventTouchUpInside, on([](FeedbackController_old& f) { f.cleanBook(); }));
    // The report address is looked up at each tap, not when the form is built.
    m_sendFeedbackButton->addTarget(ui::ControlEventTouchUpInside, on([](FeedbackController_old& f) {
        f.sendFeedback(fnd::Bundle::main().configurationString("LumentraReportAddress", "LUMENTRA_REPORT_ADDRESS"));
    }));
    for (const auto& field : { m_nameText, m_emailText })
        field->addTarget(ui::ControlEventEditingDidEndOnExit, on([](FeedbackController_old& f) { f.stopEditing(); }));
    // A book given to the constructor was stored before any control existed. Passing it through
    // setBook again brings the label, name and buttons in line with it.
    setBook(m_book);
}

// Overwrites all three fields with the stored drafts on every appearance, a missing key giving an
// empty field. Text set by code before the form appears is lost unless it was stored too.
void FeedbackController_old::viewWillAppear(bool)
{
    fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
    m_nameText->setText(defaults.stringForKey(kFeedbackName).value_or(""));
    m_emailText->setText(defaults.stringForKey(kFeedbackEmail).value_or(""));
    m_textText->setText(defaults.stringForKey(kFeedbackMsg).value_or(""));
}

// Empty texts are stored as well. After an accepted message has cleared the text view, this
// replaces the old draft, so it does not come back next time.
void FeedbackController_old::viewWillDisappear(bool)
{
    fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
    defaults.setObject(fnd::Value(m_nameText->text()), kFeedbackName);
    defaults.setObject(fnd::Value(m_emailText->text()), kFeedbackEmail);
    defaults.setObject(fnd::Value(m_textText->text()), kFeedbackMsg);
}

// Builds plain text with the sender's address first and then the message; a null book ends it
// there. For a book, only the last component of the file path is written, and its two flags appear
// as 1 or 0.
std::string FeedbackController_old::errorText(const std::string& email, const std::string& message, const EMBook* book)
{
    std::string text = "\nFeedback from:\n" + email + "\ntext:\n\n" + message;
    if (book) {
        text += fnd::format("\n\nBook id:%s\nbook name:%s\nfilename:%s\nready:%d\nbroken:%d", book->bookId().c_str(),
            book->bookName().c_str(), lastPathComponent(book->filePath()).c_str(), book->ready() ? 1 : 0,
            book->broken() ? 1 : 0);
    }
    return text;
}

bool FeedbackController_old::sendFeedback(const std::string& reportAddress)
{
    // Checked before the address, so an empty message is reported to the user even when no address
    // is configured. The refusals below return false without an alert.
    if (m_textText->text().empty()) {
        showAlert("STRING_FEEDBACK_FAILED", "STRING_FEEDBACK_NOTEXT", "Ok");
        return false;
    }
    if (reportAddress.empty() || m_connection) return false;
    // Every trailing slash is dropped, so exactly one stands before the "stderr" path however the
    // address was written.
    std::string base = reportAddress;
    while (!base.empty() && base.back() == '/') base.pop_back();
    MultipartForm form(base + "/stderr");
    const fnd::Value version = fnd::Bundle::main().objectForInfoDictionaryKey("CFBundleVersion");
    form.addFormField("udid", QVDigest::md5sum(TallySession::macAddress()));
    form.addFormField("app", "Lumentra");
    form.addFormField("version", version.isString() ? version.asString() : "");
    form.addFormField("time", fnd::DateFormatter("yyyy-MM-dd HH:mm:ss ZZZ").stringFromDate(fnd::Date::now()));
    form.addFormField("device", sys::machine());
    form.addFormField("os_version", sys::systemVersion());
    form.addFormField("error", errorText(m_emailText->text(), m_textText->text(), m_book.get()));
    if (m_book) form.addFile(m_book->filePath(), "attach");

    // The form is locked and the state reset before the connection is created, so the callbacks of
    // the new exchange find nothing from an earlier one.
    m_container->setUserInteractionEnabled(false);
    m_sendFeedbackButton->setHidden(true);
    m_activityIndicator->startAnimating();
    NetworkIndicator::setEnabled(true);
    // didReceiveData only appends, so an uncleared reply would run into the next one and spoil its
    // JSON. A status of 0 counts as unanswered until a response arrives.
    m_status = 0;
    m_reply.clear();
    // shared_from_this requires the form to be owned by a shared_ptr, and the cast reaches the
    // delegate base of the same object.
    m_connection = fnd::URLConnection::connectionWithRequest(
        form.mpfRequest(), std::dynamic_pointer_cast<fnd::URLConnectionDelegate>(shared_from_this()));
    return true;
}

void FeedbackController_old::didReceiveResponse(fnd::URLConnection&, const fnd::HTTPURLResponse& response)
{
    m_status = response.statusCode();
}

void FeedbackController_old::didReceiveData(fnd::URLConnection&, const fnd::Data& data)
{
    // A reply may arrive in several pieces, so nothing is parsed before didFinishLoading.
    m_reply.insert(m_reply.end(), data.begin(), data.end());
}

void FeedbackController_old::didFinishLoading(fnd::URLConnection&)
{
    // Two results are kept apart: answered means an HTTP status from 200 to 299, accepted means
    // the JSON says ok is 1. Status 200 with error code 4 is answered but not accepted: the user
    // sees the e-mail alert and the message stays in the form. Status 404 is neither, and its body
    // is not parsed.
    const bool answered = m_status >= 200 && m_status < 300;
    bool accepted = false;
    if (answered) {
        std::optional<fnd::Value> reply;
        // Broken JSON may show up as a filled error or as an exception; either way reply ends up
        // empty and the report counts as not accepted.
        try {
            std::optional<fnd::Error> error;
            reply = yajl_JSON(fnd::Value::data(m_reply), &error);
            if (error) reply.reset();
        } catch (const std::exception& exception) {
            fnd::logf(fnd::LogLevel::Info, "exeption yajl %s", exception.what());
        }
        if (reply && reply->isDictionary()) {
            const fnd::Value ok = reply->get("ok");
            const fnd::Value error = reply->get("error");
            if (ok.isNumber() && ok.asInt() == 1) {
                accepted = true;
                showAlert("APP_NAME", "Message was sent", "OK");
            } else if (error.isDictionary() && error.get("code").isNumber() && error.get("code").asInt() == 4) {
                showAlert("APP_NAME", "Invalid email", "OK");
            }
        }
    }
    feedbackSent(answered, accepted);
}

// Passing false twice leads to the failure alert and leaves the message in place for another try.
void FeedbackController_old::didFailWithError(fnd::URLConnection&, const fnd::Error& error)
{
    fnd::logf(fnd::LogLevel::Info, "The feedback was not sent: %s", error.localizedDescription().c_str());
    feedbackSent(false, false);
}

void FeedbackController_old::feedbackSent(bool successful, bool accepted)
{
    // A call with no exchange running ends here, so one exchange posts one notification and
    // unlocks the form once.
    if (!m_connection) return;
    m_connection.reset();
    m_container->setUserInteractionEnabled(true);
    m_sendFeedbackButton->setHidden(false);
    m_activityIndicator->stopAnimating();
    NetworkIndicator::setEnabled(false);
    fnd::Value userInfo = fnd::Value::dictionary();
    // Carries only whether the server answered with a success status; a report it refused in its
    // JSON still posts true.
    userInfo.set("successfull", fnd::Value::boolean(successful));
    fnd::NotificationCenter::defaultCenter().post(kFeedbackSentNotification, this, userInfo);
    if (!successful)
        showAlert("STRING_FEEDBACK_FAILED", "STRING_FEEDBACK_FAILED_DESC", "Ok");
    else if (accepted)
        m_textText->setText("");
}

void FeedbackController_old::chooseBook()
{
    FeedbackController::startPicking(m_springboard, *this);
}

void FeedbackController_old::bookChoosen(const std::shared_ptr<EMBook>& book)
{
    setBook(book);
}

void FeedbackController_old::cleanBook()
{
    setBook(nullptr);
}

void FeedbackController_old::setBook(std::shared_ptr<EMBook> book)
{
    m_book = std::move(book);
    // Before the view is loaded the book is only remembered; loadView calls this again once the
    // controls exist.
    if (!isViewLoaded()) return;
    const bool attached = m_book != nullptr;
    // The caption, the name and the clear button show only with a book, the pick button only
    // without one, so a book must be cleared before another can be picked from the form.
    m_fileLabel->setHidden(!attached);
    m_bookName->setHidden(!attached);
    m_cleanButton->setHidden(!attached);
    m_pickFileButton->setHidden(attached);
    m_bookName->setText(attached ? m_book->bookName() : std::string());
}

// Only one entry can hold the keyboard focus, so the search ends at the first one found; with none
// focused nothing happens.
void FeedbackController_old::stopEditing()
{
    for (ui::Responder* entry : { static_cast<ui::Responder*>(m_emailText.get()),
             static_cast<ui::Responder*>(m_textText.get()), static_cast<ui::Responder*>(m_nameText.get()) }) {
        if (entry->isFirstResponder()) {
            entry->resignFirstResponder();
            return;
        }
    }
}

} // namespace lumentra
