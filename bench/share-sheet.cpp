// Sharing's first steps, timed. Reports, as one JSON line:
// - sheetMs: real milliseconds from a passage handed to the application's presenter to the share sheet composed
//   on a phone at scale 2, the book's cover drawn afresh and each service asked for its login (four services of
//   the sheet; target at most 100), median and maximum, once the window has drawn text as the reading screen has;
// - jpegMs and cjpegMs: the cover's JPEG at quality 1.0 and `cjpeg -quality 100` of the same pixels (median
//   over the runs, cjpeg's process start included), and their ratio (target at most 1.5).
//
//   bench_share_sheet [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/book/EMBook.h"
#include "foundation/Bundle.h"
#include "foundation/Log.h"
#include "share/book/BookShareElement.h"
#include "share/core/SHRConfiguration.h"
#include "share/core/SHRCredentials.h"
#include "share/services/local/SHRLogout.h"
#include "share/services/local/SHRMail.h"
#include "share/ui/SHRSharer.h"
#include "share/ui/SHRSharerRegistry.h"
#include "share/ui/ShareSheetPresenter.h"
#include "support/TestSupport.h"
#include "system/ReachabilityFlags.h"
#include "system/ReachabilityTarget.h"
#include "ui/controls/Label.h"
#include "ui/presentation/ActionSheet.h"
#include "ui/testing/TestDriver.h"

using namespace lumentra;

namespace {

using Clock = std::chrono::steady_clock;

// A service of the sheet whose login is one stored value, as the real ones keep theirs.
class LoginService : public SHRSharer {
public:
    explicit LoginService(std::string name)
        : SHRSharer(name)
        , m_name(std::move(name))
    {
    }
    std::string sharerTitle() const override { return m_name.substr(3); }
    bool canShareText() const override { return true; }
    bool canShareImage() const override { return true; }
    bool isAuthorized() override { return SHRCredentials::getAuthValueForKey("token", m_name).has_value(); }

private:
    std::string m_name;
};

template <const char* Name> class Service : public LoginService {
public:
    Service()
        : LoginService(Name)
    {
    }
};

constexpr char kTwitter[] = "SHRTwitter";
constexpr char kFacebook[] = "QVSHRFacebook";
constexpr char kEvernote[] = "SHREvernote";
constexpr char kVkontakte[] = "SHRVkontakte";

double ms(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    fnd::setLogLevel(fnd::LogLevel::Error);
    fnd::Bundle::setMainBundlePath(test::bundleDir());
    test::TempDir home;
    setenv("LUMENTRA_HOME", home.path().c_str(), 1);
    SHRConfiguration::sharedInstanceWithConfigurator(std::make_shared<QVConfigurator>());
    SHRSharerRegistry::registerClass<SHRMail>("SHRMail");
    SHRSharerRegistry::registerClass<SHRLogout>("SHRLogout");
    SHRSharerRegistry::registerClass<Service<kTwitter>>(kTwitter);
    SHRSharerRegistry::registerClass<Service<kFacebook>>(kFacebook);
    SHRSharerRegistry::registerClass<Service<kEvernote>>(kEvernote);
    SHRSharerRegistry::registerClass<Service<kVkontakte>>(kVkontakte);
    sys::ReachabilityTarget::setTestFlags(sys::kSCNetworkReachabilityFlagsReachable);

    ui::TestDriver driver(ui::DeviceProfile::phone(2));
    auto view = std::make_shared<ui::View>(driver.window().bounds());
    driver.window().addSubview(view);
    auto book = EMBook::initWithDictionary(fnd::Value::dictionary({ { "name", fnd::Value("Война и мир") } }));
    ShareSheetPresenter presenter;

    // A share comes from the reading screen, which has laid out and drawn text before: the process's first text
    // (fonts found and loaded, 100 ms and more) is not the sheet's to pay.
    {
        auto label = std::make_shared<ui::Label>(gfx::Rect(0, 0, 300, 40));
        label->setText("Глава первая");
        view->addSubview(label);
        driver.runPending();
        label->removeFromSuperview();
        driver.runPending();
    }
    std::vector<double> sheet;
    for (int run = 0; run < runs; ++run) {
        book->purgeCache();
        const auto start = Clock::now();
        presenter.presentElement(BookShareElement::elementWithText(u"Eh bien, mon prince.", book), *view);
        driver.runPending();
        sheet.push_back(ms(Clock::now() - start));
        if (!driver.pressActionSheetButton("Cancel")) {
            std::fprintf(stderr, "no share sheet was shown\n");
            return 1;
        }
    }

    const auto cover = book->cover();
    const std::string ppm = home.file("cover.ppm");
    {
        std::string pixels = "P6\n" + std::to_string(cover->pixelWidth()) + " " + std::to_string(cover->pixelHeight())
            + "\n255\n";
        for (int y = 0; y < cover->pixelHeight(); ++y)
            for (int x = 0; x < cover->pixelWidth(); ++x) {
                const auto rgba = cover->pixel(x, y);
                pixels.append({ char(rgba[0]), char(rgba[1]), char(rgba[2]) });
            }
        test::writeFile(ppm, pixels);
    }
    std::vector<double> jpeg, cjpeg;
    size_t bytes = 0;
    for (int run = 0; run < runs; ++run) {
        auto start = Clock::now();
        bytes = cover->jpegData(1.0).size();
        jpeg.push_back(ms(Clock::now() - start));
        start = Clock::now();
        if (test::run("cjpeg -quality 100 -outfile " + test::shellQuote(home.file("cover.jpg")) + " "
                + test::shellQuote(ppm))
            != 0) {
            std::fprintf(stderr, "cjpeg could not be run\n");
            return 1;
        }
        cjpeg.push_back(ms(Clock::now() - start));
    }
    std::printf("{\"runs\":%d,\"sheetMs\":{\"median\":%.2f,\"max\":%.2f},\"coverPixels\":[%d,%d],\"jpegBytes\":%zu,"
                "\"jpegMs\":%.2f,\"cjpegMs\":%.2f,\"jpegOverCjpeg\":%.2f}\n",
        runs, median(sheet), *std::max_element(sheet.begin(), sheet.end()), cover->pixelWidth(), cover->pixelHeight(),
        bytes, median(jpeg), median(cjpeg), median(jpeg) / std::max(0.001, median(cjpeg)));
    return 0;
}
