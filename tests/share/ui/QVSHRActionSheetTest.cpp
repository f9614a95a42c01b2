// The application's share sheet with the services registered as doubles under their names: buttons in order, as
// they can share; Logout (destructive, just above Cancel) once one is logged in, logging every service out; a
// service's button hands it the item fitted to it and starts it; Cancel starts nothing. PNGs on phone and tablet.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Bundle.h"
#include "share/core/SHRConfiguration.h"
#include "share/core/SHRCredentials.h"
#include "share/services/local/SHRLogout.h"
#include "share/services/local/SHRMail.h"
#include "share/ui/QVExampleShare.h"
#include "share/ui/QVSHRActionSheet.h"
#include "share/ui/SHR.h"
#include "share/ui/SHRActivityIndicator.h"
#include "share/ui/SHRSharer.h"
#include "share/ui/SHRSharerRegistry.h"
#include "share/ui/ShareTreatment.h"
#include "support/AppHomeTest.h"
#include "support/TestSupport.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/Button.h"
#include "ui/mail/MailComposeViewController.h"
#include "ui/mail/MailOutbox.h"
#include "ui/testing/TestDriver.h"

namespace lumentra {
namespace {

// The single key under which a double's login is stored. Tests write it straight to the
// credentials, which makes a service count as logged in without any login step.
constexpr const char* kLoginKey = "token";

// One call of share(): the name of the double and a copy of the item it held at that moment.
struct Started {
    std::string service;
    SHRItem item;
};

// The sheet is given no double by the tests, which know them only by registered name, so the
// shares are collected in this static list. It outlives each test and has to be cleared before a
// count is checked.
std::vector<Started>& started()
{
    static std::vector<Started> list;
    return list;
}

// The services whose origins the test leaves unset.
std::set<std::string>& notSetUp()
{
    // Holds the names the doubles give themselves, such as "SHREvernote", not their button titles.
    static std::set<std::string> names;
    return names;
}

// A service of the sheet that keeps its login as one stored value and records the shares it starts. The
// application's Facebook sharer keeps the login of the service it refines ("SHRFacebook", the name the sharers' list
// gives), as its double does.
class ServiceDouble : public SHRSharer {
public:
    // The base class and m_login read the name before it is moved into m_name. Members are
    // initialised in the order they are declared, so m_login has to stay declared ahead of m_name.
    ServiceDouble(std::string name, std::string title)
        : SHRSharer(name)
        , m_login(name == "QVSHRFacebook" ? "SHRFacebook" : name)
        , m_name(std::move(name))
        , m_title(std::move(title))
    {
    }
    std::string sharerTitle() const override { return m_title; }
    bool canShareURL() const override { return true; }
    bool canShareText() const override { return true; }
    bool canShareImage() const override { return true; }
    // Any stored value counts as a login; its content is not looked at.
    bool isAuthorized() override { return SHRCredentials::getAuthValueForKey(kLoginKey, m_login).has_value(); }
    void logout() override { SHRCredentials::removeAuthValueForKey(kLoginKey, m_login); }
    // Dereferences the item without a check, so the item must be set before share() is called. The
    // copy keeps the record independent of the sharer.
    void share() override { started().push_back({ m_name, *item() }); }
    // Looked up at each call, so a change to the set takes effect on doubles that already exist.
    bool isConfigured() const override { return !notSetUp().contains(m_name); }

private:
    std::string m_login;
    std::string m_name;
    std::string m_title;
};

// Registration names a class and passes no constructor arguments, so each double needs a type of
// its own with name and title built in. The expansion ends in a semicolon, which is why the uses
// below have none.
#define LUMENTRA_SERVICE_DOUBLE(Class, Name, Title)                                                                  \
    class Class : public ServiceDouble {                                                                              \
    public:                                                                                                           \
        Class()                                                                                                       \
            : ServiceDouble(Name, Title)                                                                              \
        {                                                                                                             \
        }                                                                                                             \
    };
LUMENTRA_SERVICE_DOUBLE(TwitterDouble, "SHRTwitter", "Twitter")
LUMENTRA_SERVICE_DOUBLE(FacebookDouble, "QVSHRFacebook", "Facebook")
LUMENTRA_SERVICE_DOUBLE(EvernoteDouble, "SHREvernote", "Evernote")
LUMENTRA_SERVICE_DOUBLE(VkontakteDouble, "SHRVkontakte", "VKontakte")
#undef LUMENTRA_SERVICE_DOUBLE

// The services whose logins are kept (those of the sharers' list).
const char* const kServices[] = { "SHRTwitter", "SHRFacebook", "SHREvernote", "SHRVkontakte" };

// Gives each test the application's configuration and a registry in which mail and logout are the
// real classes and the four services are doubles.
class QVSHRActionSheetTest : public test::AppHomeTest {
protected:
    void SetUp() override
    {
        test::AppHomeTest::SetUp();
        SHR::currentHelper().resetForTesting();
        // The old shared configuration is dropped first, so that the next line sets one up with
        // the application's configurator.
        SHRConfiguration::forgetSharedInstanceForTesting();
        SHRConfiguration::sharedInstanceWithConfigurator(std::make_shared<QVConfigurator>());
        SHRSharerRegistry::registerClass<SHRMail>("SHRMail");
        SHRSharerRegistry::registerClass<SHRLogout>("SHRLogout");
        SHRSharerRegistry::registerClass<TwitterDouble>("SHRTwitter");
        SHRSharerRegistry::registerClass<FacebookDouble>("QVSHRFacebook");
        // The same double also answers to the refined service's name. Whichever name it is created
        // under, it records its shares as "QVSHRFacebook" and keeps its login under "SHRFacebook".
        SHRSharerRegistry::registerClass<FacebookDouble>("SHRFacebook");
        SHRSharerRegistry::registerClass<EvernoteDouble>("SHREvernote");
        SHRSharerRegistry::registerClass<VkontakteDouble>("SHRVkontakte");
        started().clear();
        notSetUp().clear();
    }
    void TearDown() override
    {
        notSetUp().clear();
        // Clears every login, whether or not the test stored one, since a login left behind would
        // add a Logout button to the next test's sheet.
        for (const char* service : kServices) SHRCredentials::removeAuthValueForKey(kLoginKey, service);
        // Mail sending is a static switch that the button test turns off for one row; left off,
        // later sheets would lose their Email button.
        ui::MailOutbox::setSendingDisabledForTesting(false);
        test::AppHomeTest::TearDown();
    }
    // Builds a new item at each call, so a test can fit one copy to a service and leave the others
    // as they were.
    static SHRItem passage()
    {
        SHRItem item;
        item.text = "A passage";
        item.title = "War and Peace";
        return item;
    }
};

TEST_F(QVSHRActionSheetTest, ButtonsInOrderWithLogoutOnceAServiceIsLoggedIn)
{
    struct Row {
        const char* name;
        bool mail;
        bool twitterLogin;
        std::vector<std::string> titles;
        // Index of the Logout button, or -1 when the sheet has none.
        int destructive;
        std::set<std::string> notSetUp = {};
    };
    const Row rows[] = {
        { "every service, none logged in", true, false,
            { "Email", "Twitter", "Facebook", "Evernote", "VKontakte", "Cancel" }, -1 },
        { "mail switched off", false, false, { "Twitter", "Facebook", "Evernote", "VKontakte", "Cancel" }, -1 },
        // A service this build has no origins for could only say so after its tap: it is not offered.
        { "Evernote and VKontakte not set up", true, false, { "Email", "Twitter", "Facebook", "Cancel" }, -1,
            { "SHREvernote", "SHRVkontakte" } },
        { "Twitter logged in", true, true,
            { "Email", "Twitter", "Facebook", "Evernote", "VKontakte", "Logout", "Cancel" }, 5 },
    };
    // Mail and the unset services are set anew for each row, but a stored login stays until
    // TearDown. The row with the Twitter login therefore has to come last, or the rows after it
    // would show Logout too.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ui::MailOutbox::setSendingDisabledForTesting(!row.mail);
        notSetUp() = row.notSetUp;
        if (row.twitterLogin) {
            ASSERT_TRUE(SHRCredentials::setAuthValue(std::string("secret"), kLoginKey, "SHRTwitter"));
        }
        const auto sheet = QVSHRActionSheet::actionSheetForItem(passage());
        EXPECT_EQ(sheet->title(), "Share");
        EXPECT_EQ(sheet->tag(), QVSHRActionSheet::kItemSheetTag);
        std::vector<std::string> titles;
        for (int i = 0; i < sheet->numberOfButtons(); ++i) titles.push_back(sheet->buttonTitleAtIndex(i));
        EXPECT_EQ(titles, row.titles);
        // Cancel is the last button in every row. With Twitter logged in there are seven buttons,
        // so Cancel is at 6 and Logout at 5.
        EXPECT_EQ(sheet->cancelButtonIndex(), sheet->numberOfButtons() - 1);
        EXPECT_EQ(sheet->destructiveButtonIndex(), row.destructive);
        // One sharer stands behind each button except Cancel, and Logout counts as one: seven
        // titles go with six sharers.
        EXPECT_EQ(sheet->sharers().size(), row.titles.size() - 1);
    }
}

TEST_F(QVSHRActionSheetTest, AServiceGetsTheItemFittedToItAndCancelStartsNothing)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    auto root = std::make_shared<ui::View>(driver.window().bounds());
    driver.window().addSubview(root);

    QVSHRActionSheet::actionSheetForItem(passage())->showInView(*root);
    ASSERT_TRUE(driver.pressActionSheetButton("Cancel"));
    EXPECT_TRUE(started().empty());
    EXPECT_FALSE(driver.visibleActionSheet());

    // Pairs the title to press with the name the double records. Facebook's is the application's
    // own sharer, not the name its login is kept under.
    const std::pair<const char*, const char*> taps[] = { { "Twitter", "SHRTwitter" },
        { "Facebook", "QVSHRFacebook" }, { "Evernote", "SHREvernote" }, { "VKontakte", "SHRVkontakte" } };
    for (const auto& [title, service] : taps) {
        SCOPED_TRACE(title);
        // Dropping the previous tap's record lets the count below stand for this tap alone.
        started().clear();
        QVSHRActionSheet::actionSheetForItem(passage())->showInView(*root);
        ASSERT_TRUE(driver.pressActionSheetButton(title));
        // Stops the test here if nothing was started, because the lines below index the first
        // record.
        ASSERT_EQ(started().size(), 1u);
        EXPECT_EQ(started()[0].service, service);
        SHRItem expected = passage();
        // The expected item goes through the same fitting function under the service's name. The
        // test thus shows that the sheet applies the fitting, not what the fitting should produce.
        QVSHRTreatItem(service, expected);
        EXPECT_EQ(started()[0].item.shareType, expected.shareType);
        EXPECT_EQ(started()[0].item.title, expected.title);
        EXPECT_EQ(started()[0].item.text, expected.text);
        EXPECT_FALSE(driver.visibleActionSheet());
    }
}

TEST_F(QVSHRActionSheetTest, LogoutEndsEveryLoginAndSaysSo)
{
    // The language is fixed because the message is compared with its English text further down.
    fnd::Bundle::main().setLanguage("en");
    ui::TestDriver driver(ui::DeviceProfile::phone(2));
    auto root = std::make_shared<ui::View>(driver.window().bounds());
    driver.window().addSubview(root);
    // Logs in all the services, so a Logout that stopped after the first one would leave values
    // behind and fail below. At least one login is also needed for the button to appear.
    for (const char* service : kServices)
        ASSERT_TRUE(SHRCredentials::setAuthValue(std::string("secret"), kLoginKey, service));
    QVSHRActionSheet::actionSheetForItem(passage())->showInView(*root);
    ASSERT_TRUE(driver.pressActionSheetButton("Logout"));
    for (const char* service : kServices) {
        SCOPED_TRACE(service);
        EXPECT_FALSE(SHRCredentials::getAuthValueForKey(kLoginKey, service).has_value());
    }
    const std::string loggedOut = fnd::localizedString("LOGGED_OUT");
    EXPECT_EQ(loggedOut, "Logged out of every service");
    // The label is checked before its text is read, as the indicator may not have one.
    ASSERT_TRUE(SHRActivityIndicator::currentIndicator().subMessageLabel());
    EXPECT_EQ(SHRActivityIndicator::currentIndicator().subMessageLabel()->text(), loggedOut);
    EXPECT_TRUE(started().empty());
    fnd::Bundle::main().setLanguage("");
}

TEST_F(QVSHRActionSheetTest, TheSheetOnPhoneAndTablet)
{
    // Without a login the sheet has no Logout button, and both the position and the colour checks
    // below need it.
    ASSERT_TRUE(SHRCredentials::setAuthValue(std::string("secret"), kLoginKey, "SHRTwitter"));
    // Both device kinds at both scales; the name becomes part of the picture's file name, as in
    // share-sheet-pad-2x.png.
    const std::pair<const char*, ui::DeviceProfile> profiles[] = { { "phone-1x", ui::DeviceProfile::phone(1) },
        { "phone-2x", ui::DeviceProfile::phone(2) }, { "pad-1x", ui::DeviceProfile::pad(1) },
        { "pad-2x", ui::DeviceProfile::pad(2) } };
    for (const auto& [name, profile] : profiles) {
        SCOPED_TRACE(name);
        ui::TestDriver driver(profile);
        auto root = std::make_shared<ui::View>(driver.window().bounds());
        root->setBackgroundColor(gfx::Color::whiteColor());
        driver.window().addSubview(root);
        const auto sheet = QVSHRActionSheet::actionSheetForItem(passage());
        sheet->showInView(*root);
        driver.runPending();
        ui::Button* logout = driver.findButton("Logout");
        ui::Button* cancel = driver.findButton("Cancel");
        ASSERT_TRUE(logout && cancel);
        // y grows downwards, so the smaller value is the higher button.
        EXPECT_LT(logout->frame().y(), cancel->frame().y());
        // Samples a point just inside the button's top left corner, converted from the button's
        // own coordinates. High red with low green marks the destructive colour: white would pass
        // the first check at 255 but fail the second.
        const auto red = driver.pixelAt(logout->convertPointToView({ 6, 6 }, nullptr));
        EXPECT_GT(red[0], 150);
        EXPECT_LT(red[1], 80);
        EXPECT_TRUE(driver.snapshot(test::artifactsDir() + "/share-sheet-" + name + ".png"));
    }
}

} // namespace
} // namespace lumentra

namespace lumentra {
namespace {

TEST_F(QVSHRActionSheetTest, TheNewsSheetLeadsWithTheSiteButtonWhichOnlyCloses)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(1));
    auto root = std::make_shared<ui::View>(driver.window().bounds());
    driver.window().addSubview(root);
    const auto sheet = QVSHRActionSheet::actionSheetForNewsItem(passage());
    EXPECT_EQ(sheet->title(), "");
    EXPECT_EQ(sheet->tag(), QVSHRActionSheet::kNewsItemSheetTag);
    std::vector<std::string> titles;
    for (int i = 0; i < sheet->numberOfButtons(); ++i) titles.push_back(sheet->buttonTitleAtIndex(i));
    // Evernote is absent here although its double is registered and nothing marks it as not set
    // up: the news sheet offers a shorter list than the item sheet.
    EXPECT_EQ(titles,
        (std::vector<std::string> { "Перейти на сайт", "Email", "Twitter", "Facebook", "VKontakte", "Cancel" }));

    sheet->showInView(*root);
    ASSERT_TRUE(driver.pressActionSheetButton("Перейти на сайт"));
    EXPECT_TRUE(started().empty());
    EXPECT_FALSE(driver.visibleActionSheet());

    // The site button moves Twitter from index 1 to index 2. This tap shows that a press still
    // reaches the right sharer, and not its neighbour, with the extra button in front.
    QVSHRActionSheet::actionSheetForNewsItem(passage())->showInView(*root);
    ASSERT_TRUE(driver.pressActionSheetButton("Twitter"));
    ASSERT_EQ(started().size(), 1u);
    EXPECT_EQ(started()[0].service, "SHRTwitter");
}

TEST_F(QVSHRActionSheetTest, TheExampleScreenSharesItsPictureFromItsToolbarAndPresentsOverItself)
{
    ui::TestDriver driver(ui::DeviceProfile::phone(2));
    auto screen = std::make_shared<QVExampleShare>();
    auto navigation = std::make_shared<ui::NavigationController>(screen);
    driver.window().setRootViewController(navigation);
    driver.runPending();
    ASSERT_TRUE(screen->toolbar());
    // Before any share the helper falls back on the window's root, which is the navigation
    // controller; after the Share press below it names the screen itself.
    ASSERT_EQ(SHR::currentHelper().getCurrentRootViewController(), navigation.get()) << "the window's own at first";
    EXPECT_TRUE(driver.snapshot(test::artifactsDir() + "/share-example.png"));

    ASSERT_TRUE(driver.pressButton("Share"));
    ASSERT_TRUE(driver.visibleActionSheet());
    // From here on the screen is what shares are presented over, which is why Mail's composer is
    // later looked for on it.
    EXPECT_EQ(SHR::currentHelper().getCurrentRootViewController(), screen.get());
    ASSERT_TRUE(screen->sheet());
    std::vector<std::string> titles;
    for (int i = 0; i < screen->sheet()->numberOfButtons(); ++i)
        titles.push_back(screen->sheet()->buttonTitleAtIndex(i));
    EXPECT_EQ(titles, (std::vector<std::string> { "Email", "Twitter", "Facebook", "Evernote", "VKontakte", "Cancel" }));
    EXPECT_TRUE(driver.snapshot(test::artifactsDir() + "/share-example-sheet.png"));

    // A service gets the same picture each time, fitted to it.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        started().clear();
        // The first round uses the sheet already opened above; its button press closes that sheet,
        // so the second round has to open another.
        if (round) {
            ASSERT_TRUE(driver.pressButton("Share"));
        }
        ASSERT_TRUE(driver.pressActionSheetButton("Twitter"));
        ASSERT_EQ(started().size(), 1u);
        // Refers into the shared list, so it is valid only until the next round clears it.
        const SHRItem& item = started()[0].item;
        EXPECT_EQ(item.shareType, SHRShareTypeImage);
        ASSERT_TRUE(item.image);
        EXPECT_EQ(item.image->pixelWidth(), 320);
        EXPECT_EQ(item.image->pixelHeight(), 240);
        // A fresh example item, fitted the same way, supplies the expected title. In the second
        // round this would show up a title changed by the first share.
        SHRItem expected = QVExampleShare::exampleItem();
        QVSHRTreatItem("SHRTwitter", expected);
        EXPECT_EQ(item.title, expected.title);
    }

    // Mail's composer comes up over the screen, the picture attached.
    ASSERT_TRUE(driver.pressButton("Share"));
    ASSERT_TRUE(driver.pressActionSheetButton("Email"));
    // Moves the driver's time on so that the composer is up before it is looked for.
    driver.advance(1);
    // The cast gives null both when nothing is presented and when it is some other controller, so
    // the next check covers both cases. The pointer owns nothing and is not used after the cancel
    // below.
    auto* composer = dynamic_cast<ui::MailComposeViewController*>(screen->modalViewController().get());
    ASSERT_TRUE(composer);
    ASSERT_EQ(composer->message().attachments.size(), 1u);
    EXPECT_EQ(composer->message().attachments[0].fileName, "Image.jpg");
    // Decodes the attached bytes again, which proves that they form a readable image and not
    // merely that something was attached. The width shows that the picture was not scaled on the
    // way.
    const auto attached = gfx::Image::withData(
        composer->message().attachments[0].data.data(), composer->message().attachments[0].data.size());
    ASSERT_TRUE(attached);
    EXPECT_EQ(attached->pixelWidth(), 320);
    composer->cancel();
    driver.advance(1);
    EXPECT_FALSE(screen->modalViewController());

    // Gone, the screen is no longer the root the presenter shows over.
    driver.window().setRootViewController(nullptr);
    // The window has already let go of the controllers. The test's own two pointers must go as
    // well, or the screen would stay alive and the last check would not be about a screen that is
    // gone.
    navigation.reset();
    screen.reset();
    EXPECT_EQ(SHR::currentHelper().getCurrentRootViewController(), nullptr);
}

} // namespace
} // namespace lumentra
