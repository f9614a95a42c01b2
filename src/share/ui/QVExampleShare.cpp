#include "share/ui/QVExampleShare.h"

#include "graphics/BitmapContext.h"
#include "share/core/ShareText.h"
#include "share/ui/QVSHRActionSheet.h"
#include "share/ui/SHR.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/controls/ImageView.h"
#include "ui/controls/Toolbar.h"
#include "ui/core/Window.h"

namespace lumentra {

namespace {

constexpr double kToolbarHeight = 44;
constexpr int kPictureWidth = 320;
constexpr int kPictureHeight = 240;

// A drawn landscape (sky, sun, meadow; the context's y axis points up), so that a mailed or posted copy shows at
// a glance whether it arrived whole and upright.
gfx::ImageRef examplePicture()
{
    auto context = gfx::BitmapContext::create(kPictureWidth, kPictureHeight);
    context->setFillColor(gfx::Color(0.53, 0.75, 0.92, 1));
    context->fillRect(gfx::Rect(0, 0, kPictureWidth, kPictureHeight));
    context->setFillColor(gfx::Color(0.98, 0.8, 0.2, 1));
    context->fillRect(gfx::Rect(220, 150, 60, 60));
    context->setFillColor(gfx::Color(0.3, 0.6, 0.25, 1));
    context->fillRect(gfx::Rect(0, 0, kPictureWidth, 80));
    return gfx::Image::withContext(*context);
}

} // namespace

QVExampleShare::QVExampleShare()
{
    setTitle("Example");
}

QVExampleShare::~QVExampleShare()
{
    // The presenter keeps its root without owning it: it must not present over a screen that is gone.
    if (SHR::currentHelper().getCurrentRootViewController() == this) SHR::setRootViewController(nullptr);
}

SHRItem QVExampleShare::exampleItem()
{
    return SHRItem::withImage(examplePicture(), std::string("Example"));
}

void QVExampleShare::loadView()
{
    ui::ViewController::loadView();
    ui::View& root = view();
    root.setBackgroundColor(gfx::Color::whiteColor());
    const gfx::Rect bounds = root.bounds();

    auto picture = std::make_shared<ui::ImageView>(examplePicture());
    picture->setFrame(gfx::Rect((bounds.width() - kPictureWidth) / 2,
        (bounds.height() - kToolbarHeight - kPictureHeight) / 2, kPictureWidth, kPictureHeight));
    picture->setAutoresizingMask(ui::ViewAutoresizingFlexibleLeftMargin | ui::ViewAutoresizingFlexibleRightMargin
        | ui::ViewAutoresizingFlexibleTopMargin | ui::ViewAutoresizingFlexibleBottomMargin);
    root.addSubview(picture);

    m_toolbar
        = std::make_shared<ui::Toolbar>(gfx::Rect(0, bounds.height() - kToolbarHeight, bounds.width(), kToolbarHeight));
    m_toolbar->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleTopMargin);
    const std::weak_ptr<QVExampleShare> weak = std::static_pointer_cast<QVExampleShare>(shared_from_this());
    auto flexibleSpace = std::make_shared<ui::BarButtonItem>(ui::BarButtonSystemItem::FlexibleSpace, nullptr);
    auto shareButton = std::make_shared<ui::BarButtonItem>(
        SHRLocalizedText("Share"), ui::BarButtonItemStyle::Bordered, [weak](ui::BarButtonItem&) {
            if (auto screen = weak.lock()) screen->share();
        });
    m_toolbar->setItems({ flexibleSpace, shareButton, flexibleSpace });
    root.addSubview(m_toolbar);
}

void QVExampleShare::share()
{
    SHR::setRootViewController(this);
    m_sheet = QVSHRActionSheet::actionSheetForItem(exampleItem());
    // Over the whole window, as the platform's sheet rises from the toolbar: the screen's own views keep no taps.
    ui::View& root = view();
    ui::View* window = root.window();
    m_sheet->showInView(window ? *window : root);
}

} // namespace lumentra
