/*
 * Builds a feedback form in code, posts its contents to a server and brings the form back once the
 * exchange is over. loadView creates the controls, setupUI places them, and setBook decides
 * between the pick button and the row of the attached book. sendFeedback locks the form and starts
 * a connection; the connection's reports gather the reply and end in a notification, whose
 * observer calls feedbackSent to unlock the form. The three texts pass through the user defaults
 * as the view appears and disappears, so a form opened later, with a book picked on the shelf,
 * shows them again. The phone and tablet layouts differ throughout.
 */
#include "shell/feedback/FeedbackController.h"

#include <functional>

#include "engine/book/EMBook.h"
#include "engine/book/ScreenScale.h"
#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "library/service/BookPickingShelf.h"
#include "system/DeviceFacts.h"
#include "telemetry/tally/TallySession.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/ActivityIndicatorView.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/controls/Button.h"
#include "ui/controls/Label.h"
#include "ui/controls/NavigationBar.h"
#include "ui/controls/NavigationItem.h"
#include "ui/controls/ScrollView.h"
#include "ui/core/Device.h"
#include "ui/core/Layer.h"
#include "ui/core/ViewAnimation.h"
#include "ui/gestures/TapGestureRecognizer.h"
#include "ui/presentation/AlertView.h"
#include "ui/textinput/TextField.h"
#include "ui/textinput/TextView.h"
#include "util/codec/QVDigest.h"
#include "util/json/yajl/YAJL.h"
#include "util/net/MultipartForm.h"
#include "util/net/NetworkIndicator.h"

namespace lumentra {

namespace {

// Sizes in the view's own units, used by setupUI and the helpers below. In a container 320 wide
// the panel is 320 - 2 * 10 = 300 wide and a button starts at (320 - 250) / 2 = 35.
constexpr double kMargin = 10;
constexpr double kCaptionWidth = 110;
constexpr double kRowHeight = 30;
constexpr double kButtonWidth = 250;
constexpr double kButtonHeight = 35;
// The clean button without its image (a "×" title): the size the image has.
constexpr double kCleanButtonSide = 25;
// Keys of the notification's user info, written where the connection ends and read by the observer
// in loadView. Both sides go through these names, so the spelling of the values matters to
// neither.
constexpr const char* kSuccessful = "successfull";
constexpr const char* kAccepted = "accepted";

// Shared by the forms of the process and changed together with a form's own m_editing: each step
// up or down of one is a step of the other.
int g_editingCount = 0;

// An empty result means there is no server to send to; sendFeedback checks for it before it locks
// the form.
std::string publisherAddress()
{
    return fnd::Bundle::main().configurationString("LumentraPublisherAddress", "LUMENTRA_PUBLISHER_ADDRESS");
}

// Gives an empty text when the entry is not a string, so the form field is still sent, only
// without a value.
std::string bundleVersion()
{
    const fnd::Value version = fnd::Bundle::main().objectForInfoDictionaryKey("CFBundleVersion");
    return version.isString() ? version.asString() : "";
}

// "books/a.epub" gives "a.epub", a path without a slash comes back whole, and one that ends in a
// slash gives an empty text.
std::string lastPathComponent(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::shared_ptr<ui::Label> makeCaption(const char* key)
{
    auto label = std::make_shared<ui::Label>();
    label->setText(fnd::localizedString(key));
    label->setBackgroundColor(gfx::Color::clearColor());
    return label;
}

std::shared_ptr<ui::TextField> makeEntry(const char* placeholderKey)
{
    auto field = std::make_shared<ui::TextField>();
    field->setPlaceholder(fnd::localizedString(placeholderKey));
    field->setBackgroundColor(gfx::Color::clearColor());
    return field;
}

std::shared_ptr<ui::View> makeLine()
{
    auto line = std::make_shared<ui::View>();
    line->setBackgroundColor(gfx::Color::lightGrayColor());
    return line;
}

// The lower edge in the coordinates of the view's parent, so it can place only views that share
// that parent.
double bottom(const ui::View& view)
{
    return view.frame().maxY();
}

// The form's scroll container: tells the form when it has been given another size, so that the form is laid out
// from the view it stands in (the screen, a sheet, a turned screen) and not from the screen it started on.
class FormContainer : public ui::ScrollView {
public:
    // The callback is told of layout passes, not of size changes; whoever passes it must compare
    // sizes itself, as loadView does.
    explicit FormContainer(const gfx::Rect& frame, std::function<void()> resized)
        : ui::ScrollView(frame)
        , m_resized(std::move(resized))
    {
    }
    // The base class lays out first, so the callback sees a scroll view that has finished its own
    // pass.
    void layoutSubviews() override
    {
        ui::ScrollView::layoutSubviews();
        if (m_resized) m_resized();
    }

private:
    std::function<void()> m_resized;
};

// Centres a view of the given size 5 below another one. Both must lie in the same parent, whose
// width is passed in, and `above` must already have its frame.
void centreBelow(ui::View& view, const ui::View& above, double width, double height, double parentWidth)
{
    view.setFrame({ (parentWidth - width) / 2, bottom(above) + 5, width, height });
}

} // namespace

// Creates no controls: the book is only kept here, and loadView shows it through setBook at its
// end.
FeedbackController::FeedbackController(std::shared_ptr<EMBook> book, std::weak_ptr<BookPickingShelf> springboard)
    : m_book(std::move(book))
    , m_springboard(std::move(springboard))
{
    setTitle(fnd::localizedString("STRING_FEEDBACK"));
}

// With an empty shelf pointer the pick button can still be tapped, but startPicking then only
// dismisses and no shelf enters pick mode.
FeedbackController::FeedbackController()
    : FeedbackController(nullptr, {})
{
    if (tabletFlag()) navigationItem().setHidesBackButton(true);
}

// The call to view() is there for its effect: it has loadView create the controls if that has not
// happened yet, so the member is set before it is dereferenced. The accessors below do the same.
ui::View& FeedbackController::roundedContainer()
{
    view();
    return *m_roundedContainer;
}

ui::TextField& FeedbackController::nameText()
{
    view();
    return *m_nameText;
}

ui::TextField& FeedbackController::emailText()
{
    view();
    return *m_emailText;
}

ui::TextView& FeedbackController::textText()
{
    view();
    return *m_textText;
}

ui::Button& FeedbackController::sendFeedbackButton()
{
    view();
    return *m_sendFeedbackButton;
}

ui::Button& FeedbackController::pickFileButton()
{
    view();
    return *m_pickFileButton;
}

ui::Button& FeedbackController::cleanButton()
{
    view();
    return *m_cleanButton;
}

ui::Label& FeedbackController::bookName()
{
    view();
    return *m_bookName;
}

ui::ActivityIndicatorView& FeedbackController::activityIndicator()
{
    view();
    return *m_activityIndicator;
}

int FeedbackController::editingCount()
{
    return g_editingCount;
}

// Creates the controls once, wires their actions to the form's methods and leaves the placing to
// setupUI. The order in which views are added is also their order from back to front.
void FeedbackController::loadView()
{
    // The form owns its controls and they own these callbacks, so a strong pointer here would keep
    // the form alive for good. weak_from_this needs a form held by a shared_ptr, so the view must
    // not be loaded from a constructor.
    const std::weak_ptr<ui::ViewController> weak = weak_from_this();
    auto self = [weak]() -> FeedbackController* {
        auto alive = weak.lock();
        return alive ? static_cast<FeedbackController*>(alive.get()) : nullptr;
    };
    // A phone form always gets a Close button; a tablet form gets one only if it already has a
    // book when its view is loaded.
    if (!tabletFlag() || m_book) {
        if (auto* navigation = navigationController()) navigation->navigationBar().setBarStyle(ui::BarStyle::Black);
        navigationItem().setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(
            fnd::localizedString("STRING_CLOSE"), ui::BarButtonItemStyle::Bordered, [self](ui::BarButtonItem&) {
                if (auto* form = self()) form->close();
            }));
    }

    // The screen's size is only a start: the flexible mask lets the container follow the view it
    // ends up in, and the callback then lays the form out again.
    const gfx::Size screen = ui::Device::currentDevice().orientedScreenSize();
    m_container = std::make_shared<FormContainer>(gfx::Rect(0, 0, screen.width, screen.height), [self] {
        // Without the comparison each layout pass would run setupUI, which sets frames and could
        // bring on the next pass.
        FeedbackController* form = self();
        if (form && form->m_container->bounds().size != form->m_laidOutSize) form->setupUI();
    });
    m_container->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
    m_container->setBackgroundColor(gfx::Color(214 / 255.0, 217 / 255.0, 222 / 255.0, 1));
    setView(m_container);

    m_roundedContainer = std::make_shared<ui::View>();
    m_roundedContainer->setBackgroundColor(gfx::Color::whiteColor());
    m_roundedContainer->layer().setCornerRadius(10);
    m_roundedContainer->layer().setBorderWidth(1);
    m_roundedContainer->layer().setBorderColor(gfx::Color::lightGrayColor());
    m_container->addSubview(m_roundedContainer);

    m_nameLabel = makeCaption("FEEDBACK_USERNAME");
    m_nameText = makeEntry("FEEDBACK_USERNAME_PLACEHOLDER");
    m_nameBorder = makeLine();
    m_emailLabel = makeCaption("FEEDBACK_EMAIL");
    m_emailText = makeEntry("FEEDBACK_EMAIL_PLACEHOLDER");
    m_emailBorder = makeLine();
    m_textLabel = makeCaption("FEEDBACK_MESSAGE");
    m_textPlaceHolder = makeEntry("FEEDBACK_MESSAGE_PLACEHOLDER");
    // This field is there only to draw the placeholder behind the message, which is a text view of
    // its own. It must take no taps, or it could become an entry itself.
    m_textPlaceHolder->setUserInteractionEnabled(false);
    m_textText = std::make_shared<ui::TextView>();
    m_textText->setEditable(true);
    m_textText->setFont(txt::systemFontOfSize(16));
    m_textText->setBackgroundColor(gfx::Color::clearColor());
    m_textText->setDelegate(this);
    // The message field is added last and has a clear background, so the placeholder behind it
    // shows through.
    for (const auto& view : std::initializer_list<std::shared_ptr<ui::View>> { m_nameLabel, m_nameText, m_nameBorder,
             m_emailLabel, m_emailText, m_emailBorder, m_textLabel, m_textPlaceHolder, m_textText })
        m_roundedContainer->addSubview(view);
    // The message's caption and placeholder lie above its field: a tap on either starts the message.
    m_textRow = std::make_shared<ui::View>();
    // The row lies in front of the caption and the placeholder, so it must draw nothing itself.
    m_textRow->setBackgroundColor(std::nullopt);
    m_textRow->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([self](ui::GestureRecognizer&) {
        if (auto* form = self()) form->m_textText->becomeFirstResponder();
    }));
    m_roundedContainer->addSubview(m_textRow);
    // The name and e-mail fields report through control events, while the message field reports
    // through its delegate methods; both ways end in beginEntryEditing and endEntryEditing.
    for (const auto& field : { m_nameText, m_emailText }) {
        field->addTarget(ui::ControlEventEditingDidBegin, [self](ui::Control&) {
            if (auto* form = self()) form->beginEntryEditing();
        });
        field->addTarget(ui::ControlEventEditingDidEnd, [self](ui::Control&) {
            if (auto* form = self()) form->endEntryEditing();
        });
        field->addTarget(ui::ControlEventEditingDidEndOnExit, [self](ui::Control&) {
            if (auto* form = self()) form->stopEditing();
        });
    }

    m_pickFileButton = std::make_shared<ui::Button>(ui::ButtonType::RoundedRect);
    m_pickFileButton->setTitle(fnd::localizedString("FEEDBACK_BOOK"));
    m_pickFileButton->addTarget(ui::ControlEventTouchUpInside, [self](ui::Control&) {
        if (auto* form = self()) form->chooseBook();
    });
    m_container->addSubview(m_pickFileButton);

    m_bookContainer = std::make_shared<ui::View>();
    m_bookContainer->setBackgroundColor(gfx::Color::clearColor());
    m_fileLabel = makeCaption("FEEDBACK_ATTACHED_BOOK");
    m_fileLabel->setTextAlignment(ui::TextAlignment::Center);
    m_bookName = std::make_shared<ui::Label>();
    m_bookName->setBackgroundColor(gfx::Color::clearColor());
    m_cleanButton = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    // A missing image file and one that cannot be loaded are treated alike: the button then shows
    // its title, and setupUI gives it a fixed size.
    const std::string deleteImage = fnd::Bundle::main().pathForResource("delete", "png");
    if (auto image = deleteImage.empty() ? nullptr : gfx::Image::contentsOfFile(deleteImage))
        m_cleanButton->setImage(image);
    else
        m_cleanButton->setTitle("×");
    m_cleanButton->addTarget(ui::ControlEventTouchUpInside, [self](ui::Control&) {
        if (auto* form = self()) form->cleanBook();
    });
    m_bookContainer->addSubview(m_fileLabel);
    m_bookContainer->addSubview(m_bookName);
    m_bookContainer->addSubview(m_cleanButton);
    m_container->addSubview(m_bookContainer);

    m_activityIndicator = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorViewStyle::Gray);
    m_activityIndicator->setHidesWhenStopped(true);
    m_container->addSubview(m_activityIndicator);

    m_sendFeedbackButton = std::make_shared<ui::Button>(ui::ButtonType::RoundedRect);
    m_sendFeedbackButton->setTitle(fnd::localizedString("FEEDBACK_SEND"));
    m_sendFeedbackButton->addTarget(ui::ControlEventTouchUpInside, [self](ui::Control&) {
        if (auto* form = self()) form->sendFeedback();
    });
    m_container->addSubview(m_sendFeedbackButton);

    // The observer is tied to this form as the posting object, and loadView must have run for it
    // to exist: this is the way an exchange gets back to feedbackSent.
    m_sentObserver = fnd::ScopedObserver(fnd::NotificationCenter::defaultCenter(),
        fnd::NotificationCenter::defaultCenter().addObserver(
            kFeedbackSentNotification, this, [self](const fnd::Notification& notification) {
                if (auto* form = self())
                    form->feedbackSent(
                        notification.userInfo.get(kSuccessful).asBool(), notification.userInfo.get(kAccepted).asBool());
            }));

    // setupUI comes first because setBook ends in placeSendButton, which reads the frames of the
    // pick button and the book row.
    setupUI();
    setBook(m_book);
}

// Computes the frames afresh from the container's present width, so it can run any number of
// times: on loading, before appearing, after a rotation and on a change of size.
void FeedbackController::setupUI()
{
    const bool pad = tabletFlag();
    // Recorded before any frame is set, so that a layout pass brought on by the frames below finds
    // the size already handled.
    m_laidOutSize = m_container->bounds().size;
    const double width = m_container->bounds().width();
    const double panelWidth = width - 2 * kMargin;
    m_roundedContainer->setFrame({ kMargin, kMargin, panelWidth, pad ? 347.0 : 262.0 });

    double y = kMargin;
    const double fieldX = kMargin + kCaptionWidth + kMargin;
    // With a container 320 wide the panel is 300, the fields start at 10 + 110 + 10 = 130 and are
    // 300 - 130 - 10 = 160 wide. In a panel narrower than 140 the width would turn negative, hence
    // the lower limit of zero.
    const double fieldWidth = std::max(0.0, panelWidth - fieldX - kMargin);
    for (auto [label, field, line] : { std::tuple { m_nameLabel, m_nameText, m_nameBorder },
             std::tuple { m_emailLabel, m_emailText, m_emailBorder } }) {
        label->setFrame({ kMargin, y, kCaptionWidth, kRowHeight });
        field->setFrame({ fieldX, y, fieldWidth, kRowHeight });
        line->setFrame({ fieldX - kMargin, y + kRowHeight + 5, fieldWidth + kMargin, 1 });
        // A row takes 30 + 5 + 1 + 10 = 46, so the name lies at 10, the e-mail at 56 and the
        // message's caption at 102.
        y += kRowHeight + 5 + 1 + kMargin;
    }
    m_textLabel->setFrame({ kMargin, y, kCaptionWidth, kRowHeight });
    m_textPlaceHolder->setFrame({ fieldX, y, fieldWidth, kRowHeight });
    m_textRow->setFrame(m_textLabel->frame().united(m_textPlaceHolder->frame()));
    // Needs the caption's frame from above. Passing the present state keeps the enlarged message
    // field when the form is laid out again during typing.
    setLayoutForEditing(m_textText->isEditing());

    m_pickFileButton->setFrame(
        { (width - kButtonWidth) / 2, bottom(*m_roundedContainer) + 5, kButtonWidth, kButtonHeight });
    // Starts at the same height as the pick button, since setBook shows just one of the two.
    m_bookContainer->setFrame({ kMargin, bottom(*m_roundedContainer) + 5, width - 2 * kMargin, 37 });
    // On a phone the clean button starts at 135 + 120 + 5 = 260, inside a row that is 300 wide in
    // a container of 320.
    const double captionWidth = pad ? 200 : 135;
    const double nameWidth = pad ? 200 : 120;
    m_fileLabel->setFrame({ 0, 0, captionWidth, kRowHeight });
    m_bookName->setFrame({ captionWidth, 0, nameWidth, kRowHeight });
    // The clean button is as large as its image, so that it covers nothing beside it that a tap might mean.
    const gfx::ImageRef cleanImage = m_cleanButton->imageForState(ui::ControlStateNormal);
    const gfx::Size cleanSize = cleanImage ? cleanImage->size() : gfx::Size(kCleanButtonSide, kCleanButtonSide);
    m_cleanButton->setFrame({ captionWidth + nameWidth + 5, 0, cleanSize.width, cleanSize.height });
    // Lies where the send button does; sendFeedback hides that button while the indicator turns.
    centreBelow(*m_activityIndicator, *m_bookContainer, 30, 30, width);
    placeSendButton();
}

// Puts the send button below whichever of the pick button and the book row is showing, so it must
// run again when the book changes. On a phone the panel ends at 272, the pick button at 312 and
// the send button at 317 + 35 = 352, which becomes the content height and lets a shorter container
// scroll. On a tablet the content is as high as the container.
void FeedbackController::placeSendButton()
{
    const double width = m_container->bounds().width();
    centreBelow(
        *m_sendFeedbackButton, m_book ? *m_bookContainer : *m_pickFileButton, kButtonWidth, kButtonHeight, width);
    m_container->setContentSize(
        { width, tabletFlag() ? m_container->bounds().height() : bottom(*m_sendFeedbackButton) });
}

// On a phone the message, while typed, covers the upper 140 of the panel, name and e-mail
// included. It therefore gets an opaque background, a border and the front place, ahead of the tap
// row that was added after it.
void FeedbackController::setLayoutForEditing(bool editing)
{
    const double panelWidth = m_roundedContainer->bounds().width();
    if (editing && !tabletFlag()) {
        m_textText->setFrame({ 0, 0, panelWidth, 140 });
        m_textText->setBackgroundColor(gfx::Color::whiteColor());
        m_textText->layer().setCornerRadius(10);
        m_textText->layer().setBorderWidth(1);
        m_textText->layer().setBorderColor(gfx::Color::lightGrayColor());
        m_roundedContainer->bringSubviewToFront(m_textText.get());
        return;
    }
    // The resting layout, which a tablet also keeps while typing. On a phone the field runs from
    // 132 + 5 = 137 to 192 in a panel 262 high; the corner and border of the enlarged state have
    // to be taken back here.
    m_textText->setFrame({ kMargin, bottom(*m_textLabel) + 5, panelWidth - 2 * kMargin, tabletFlag() ? 140.0 : 55.0 });
    m_textText->setBackgroundColor(gfx::Color::clearColor());
    m_textText->layer().setCornerRadius(0);
    m_textText->layer().setBorderWidth(0);
}

// Overwrites the fields with the stored texts, so whatever was typed must have been stored by
// viewWillDisappear. The keys are the same for each form, which is how a new form continues the
// texts of the last one.
void FeedbackController::viewWillAppear(bool)
{
    setupUI();
    fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
    m_nameText->setText(defaults.stringForKey(kFeedbackName).value_or(""));
    m_emailText->setText(defaults.stringForKey(kFeedbackEmail).value_or(""));
    m_textText->setText(defaults.stringForKey(kFeedbackText).value_or(""));
    updatePlaceholder();
    setLayoutForEditing(m_textText->isEditing());
}

// Runs also when the form leaves to let a book be picked, and stores the texts even while a
// message is being sent; feedbackSent empties the stored message later if it was accepted.
void FeedbackController::viewWillDisappear(bool)
{
    fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
    defaults.setObject(fnd::Value(m_nameText->text()), kFeedbackName);
    defaults.setObject(fnd::Value(m_emailText->text()), kFeedbackEmail);
    defaults.setObject(fnd::Value(m_textText->text()), kFeedbackText);
}

bool FeedbackController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation)
{
    return tabletFlag() || orientation == ui::InterfaceOrientation::Portrait;
}

void FeedbackController::didRotateFromInterfaceOrientation(ui::InterfaceOrientation)
{
    ui::ViewAnimation::animate(0.3, [this] { setupUI(); });
}

// For a book "Tales" stored as "books/a.epub", ready and not broken, the message gains a blank
// line and "Book name: Tales, Filename: a.epub, Ready: 1, Broken: 0". Without a book it comes back
// unchanged.
std::string FeedbackController::messageWithBook(const std::string& message, const EMBook* book)
{
    if (!book) return message;
    return message
        + fnd::format("\n\nBook name: %s, Filename: %s, Ready: %d, Broken: %d", book->bookName().c_str(),
            lastPathComponent(book->filePath()).c_str(), book->ready() ? 1 : 0, book->broken() ? 1 : 0);
}

// Checks first and locks the form only once a request can be made, so the early returns have
// nothing to undo. The view must be loaded, since the controls are used directly.
void FeedbackController::sendFeedback()
{
    // One exchange at a time: a second one would replace the connection and clear the reply still
    // being gathered.
    if (m_sending) return;
    const std::string message = m_textText->text();
    if (message.empty()) {
        showAlert("ERROR", "YOU_MUST_ENTER_FEEDBACK_TEXT", "Ok");
        return;
    }
    // kFeedbackPath begins with a slash, so those at the end of the address are dropped to avoid a
    // double one. An address made up of slashes alone ends up empty and counts as not set up.
    std::string base = publisherAddress();
    while (!base.empty() && base.back() == '/') base.pop_back();
    if (base.empty()) {
        // No server to send to in this build: trying again later would change nothing. The message stays.
        fnd::log(fnd::LogLevel::Info, "No publisher address: the feedback is not sent");
        showAlert("STRING_FEEDBACK_FAILED", "STRING_FEEDBACK_NOT_SET_UP", "Ok");
        return;
    }

    // From here to m_sending the form is locked; feedbackSent undoes each of these steps, so a
    // step added here needs its counterpart there.
    if (auto* navigation = navigationController()) navigation->navigationBar().setUserInteractionEnabled(false);
    m_container->setUserInteractionEnabled(false);
    NetworkIndicator::setEnabled(true);
    m_activityIndicator->startAnimating();
    m_sendFeedbackButton->setHidden(true);
    m_sending = true;
    // Zero lies outside 200 to 299, so an exchange that ends without a response counts as not
    // answered, whatever the previous one left behind.
    m_status = 0;
    m_reply.clear();

    MultipartForm form(base + kFeedbackPath);
    // Sends an MD5 digest of the value, not the value itself.
    form.addFormField("udid", QVDigest::md5sum(TallySession::macAddress()));
    form.addFormField("app_version", bundleVersion());
    form.addFormField("name", m_nameText->text());
    form.addFormField("email", m_emailText->text());
    form.addFormField("device", sys::machine());
    form.addFormField("os_version", sys::systemVersion());
    form.addFormField("text", messageWithBook(message, m_book.get()));
    if (m_book) form.addFile(m_book->filePath(), "attach");
    // shared_from_this gives a pointer to the view controller base; the delegate is another base
    // of the same object, so the cast goes across at run time. The form must be held by a
    // shared_ptr.
    m_connection = fnd::URLConnection::connectionWithRequest(
        form.mpfRequest(), std::dynamic_pointer_cast<fnd::URLConnectionDelegate>(shared_from_this()));
}

void FeedbackController::didReceiveResponse(fnd::URLConnection&, const fnd::HTTPURLResponse& response)
{
    m_status = response.statusCode();
}

void FeedbackController::didReceiveData(fnd::URLConnection&, const fnd::Data& data)
{
    // A reply may come in several pieces, so each is appended and nothing is parsed before the
    // end.
    m_reply.insert(m_reply.end(), data.begin(), data.end());
}

// Tells two results apart: answered means a status from 200 to 299, accepted means the JSON reply
// also has "ok" equal to 1. A 200 with {"ok":1} sets both, a 200 with another reply sets only the
// first, and a 500 sets neither, which makes feedbackSent show the failure alert.
void FeedbackController::didFinishLoading(fnd::URLConnection&)
{
    fnd::Value userInfo = fnd::Value::dictionary();
    const bool answered = m_status >= 200 && m_status < 300;
    bool accepted = false;
    if (!answered) {
        fnd::logf(fnd::LogLevel::Info, "The feedback was answered with status %d", m_status);
    } else {
        std::optional<fnd::Value> reply;
        // The parser can report trouble through the error or by throwing; either way there is no
        // reply left to read, and the message counts as answered but not accepted.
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
    userInfo.set(kSuccessful, fnd::Value::boolean(answered));
    userInfo.set(kAccepted, fnd::Value::boolean(accepted));
    fnd::NotificationCenter::defaultCenter().post(kFeedbackSentNotification, this, userInfo);
}

// The accepted key is left out: feedbackSent returns on an unsuccessful exchange before it looks
// at that value.
void FeedbackController::didFailWithError(fnd::URLConnection&, const fnd::Error& error)
{
    fnd::logf(fnd::LogLevel::Info, "The feedback was not sent: %s", error.localizedDescription().c_str());
    fnd::Value userInfo = fnd::Value::dictionary();
    userInfo.set(kSuccessful, fnd::Value::boolean(false));
    fnd::NotificationCenter::defaultCenter().post(kFeedbackSentNotification, this, userInfo);
}

void FeedbackController::feedbackSent(bool successful, bool accepted)
{
    // Without an exchange under way there is nothing to unlock, and the network indicator must not
    // be turned off a second time.
    if (!m_sending) return;
    m_sending = false;
    m_connection.reset();
    if (auto* navigation = navigationController()) navigation->navigationBar().setUserInteractionEnabled(true);
    m_container->setUserInteractionEnabled(true);
    m_sendFeedbackButton->setHidden(false);
    m_activityIndicator->stopAnimating();
    NetworkIndicator::setEnabled(false);
    // The message stays in its field, so the user can send it again.
    if (!successful) {
        showAlert("STRING_FEEDBACK_FAILED", "STRING_FEEDBACK_FAILED_DESC", "Ok");
        return;
    }
    if (accepted) {
        m_textText->setText("");
        // A form closed while it sent stores its texts no more: the emptied message is stored here.
        if (!isViewLoaded() || !view().window()) fnd::UserDefaults::standard().setObject(fnd::Value(""), kFeedbackText);
        updatePlaceholder();
    }
}

// Title, message and button are passed as keys and looked up here, so callers must not localize
// them first.
void FeedbackController::showAlert(
    const std::string& titleKey, const std::string& messageKey, const std::string& buttonKey)
{
    ui::AlertView::create(
        fnd::localizedString(titleKey), fnd::localizedString(messageKey), {}, fnd::localizedString(buttonKey), {})
        ->show();
}

void FeedbackController::chooseBook()
{
    startPicking(m_springboard, *this);
}

void FeedbackController::startPicking(const std::weak_ptr<BookPickingShelf>& springboard, ui::ViewController& form)
{
    auto shelf = springboard.lock();
    if (shelf) {
        // The callback copies the weak pointer instead of referring to the form's member, since
        // the form may be gone by the time a book is picked. The weak pointer also keeps the
        // callback from owning the shelf that receives it.
        shelf->pickBookAndReportTo([weak = springboard](const std::shared_ptr<EMBook>& book) {
            if (auto picker = weak.lock()) picker->bookChoosen(book);
        });
    }
    // Found before the dismissal, which may release the form; after it only the local shelf
    // pointer is used.
    ui::ViewController* presenter = form.parentViewController() ? form.parentViewController() : &form;
    presenter->dismissModalViewControllerAnimated(true);
    if (shelf && !tabletFlag()) {
        if (ui::NavigationController* navigation = shelf->pickingShelfController().navigationController())
            navigation->popToRootViewControllerAnimated(true);
    }
}

// Takes the book and has the shelf present this form inside a new navigation controller. If the
// shelf is gone, the book is still set but nothing is presented.
void FeedbackController::bookChoosen(const std::shared_ptr<EMBook>& book)
{
    setBook(book);
    auto shelf = m_springboard.lock();
    if (!shelf) return;
    auto navigation = std::make_shared<ui::NavigationController>(shared_from_this());
    // A form sheet can be narrower than the screen size loadView started from; the container's
    // resize callback then lays the form out again.
    if (tabletFlag()) {
        navigation->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
        navigation->setModalTransitionStyle(ui::ModalTransitionStyle::FlipHorizontal);
    }
    shelf->pickingShelfController().presentModalViewController(navigation, true);
}

void FeedbackController::cleanBook()
{
    setBook(nullptr);
}

void FeedbackController::setBook(std::shared_ptr<EMBook> book)
{
    // loadView passes the book the form already has: the pointer then stays as it is and just the
    // controls are brought in line.
    if (book != m_book) m_book = std::move(book);
    // Before the view exists there are no controls to change; the book is kept and shown when
    // loadView calls this method again.
    if (!isViewLoaded()) return;
    const bool attached = m_book != nullptr;
    // The row lies where the pick button does: without a book it must not take the button's taps.
    m_bookContainer->setHidden(!attached);
    m_cleanButton->setHidden(!attached);
    m_fileLabel->setHidden(!attached);
    m_bookName->setHidden(!attached);
    m_bookName->setText(attached ? m_book->bookName() : std::string());
    m_pickFileButton->setHidden(attached);
    // The book row is 37 high and the pick button 35, so on a phone the send button moves from 317
    // to 319 when a book is attached.
    placeSendButton();
}

// Ends the entry that is being edited, if there is one. The end events that follow do the counting
// and restore the layout, so neither is done here.
void FeedbackController::stopEditing()
{
    if (m_emailText->isEditing())
        m_emailText->resignFirstResponder();
    else if (m_textText->isEditing())
        m_textText->resignFirstResponder();
    else if (m_nameText->isEditing())
        m_nameText->resignFirstResponder();
}

void FeedbackController::close()
{
    ui::ViewController* presenter = parentViewController() ? parentViewController() : presentingViewController();
    if (presenter) presenter->dismissModalViewControllerAnimated(true);
}

// Counts instead of keeping a flag: if the next entry begins before the last one reports its end,
// the count goes 1, 2, 1 and the Done button stays.
void FeedbackController::beginEntryEditing()
{
    if (tabletFlag()) return;
    ++m_editing;
    ++g_editingCount;
    navigationItem().setRightBarButtonItem(std::make_shared<ui::BarButtonItem>(ui::BarButtonSystemItem::Done,
        [weak = std::weak_ptr<ui::ViewController>(weak_from_this())](ui::BarButtonItem&) {
            if (auto self = weak.lock()) static_cast<FeedbackController&>(*self).stopEditing();
        }));
}

void FeedbackController::endEntryEditing()
{
    // The check for zero keeps both counters from going negative when an end arrives without a
    // counted beginning.
    if (tabletFlag() || m_editing == 0) return;
    --m_editing;
    --g_editingCount;
    if (g_editingCount == 0 || m_editing == 0) navigationItem().setRightBarButtonItem(nullptr);
}

// The hint is cleared at the start of editing, not at the first letter. Scrolling is off while
// typing, so the container stays put under the enlarged field.
void FeedbackController::textViewDidBeginEditing(ui::TextView&)
{
    m_textPlaceHolder->setPlaceholder("");
    m_container->setScrollEnabled(false);
    beginEntryEditing();
    setLayoutForEditing(true);
}

// Takes back the steps of textViewDidBeginEditing; the hint returns only if the message was left
// empty.
void FeedbackController::textViewDidEndEditing(ui::TextView&)
{
    updatePlaceholder();
    m_container->setScrollEnabled(true);
    endEntryEditing();
    setLayoutForEditing(false);
}

// The hint belongs to a separate field and does not follow the message by itself, so this must be
// called after the message's text is set from code, as viewWillAppear and feedbackSent do.
void FeedbackController::updatePlaceholder()
{
    m_textPlaceHolder->setPlaceholder(
        m_textText->text().empty() ? fnd::localizedString("FEEDBACK_MESSAGE_PLACEHOLDER") : std::string());
}

} // namespace lumentra
