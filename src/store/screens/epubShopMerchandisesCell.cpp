#include "store/screens/epubShopMerchandisesCell.h"

#include "store/catalog/epubShopMerchandise.h"
#include "ui/controls/ImageView.h"
#include "ui/controls/Label.h"

namespace lumentra {

epubShopMerchandisesCell::epubShopMerchandisesCell()
    : ui::TableViewCell(ui::TableViewCellStyle::Default, kReuseIdentifier)
{
}

epubShopMerchandisesCell::~epubShopMerchandisesCell() = default;

void epubShopMerchandisesCell::setMerchandise(std::shared_ptr<epubShopMerchandise> merchandise)
{
    if (merchandise == m_merchandise) return;
    m_thumbObserver.reset();
    m_merchandise = std::move(merchandise);
    if (!m_merchandise) {
        updateThumb();
        if (authorAndName) authorAndName->setText({});
        if (shortDescription) shortDescription->setText({});
        return;
    }
    updateThumb();
    const std::string& author = m_merchandise->author();
    if (authorAndName)
        authorAndName->setText(author.empty() ? m_merchandise->name() : author + ", " + m_merchandise->name());
    if (shortDescription) shortDescription->setText(m_merchandise->description());
    fnd::NotificationCenter& center = fnd::NotificationCenter::defaultCenter();
    // The thumbnail is posted on the main thread, where the cell lives; removal waits for a call in progress.
    m_thumbObserver = fnd::ScopedObserver(center,
        center.addObserver(
            kepubShopMerchandiseThumbLoaded, m_merchandise.get(), [this](const fnd::Notification&) { updateThumb(); }));
}

void epubShopMerchandisesCell::updateThumb()
{
    if (!thumb) return;
    thumb->setImage(m_merchandise ? m_merchandise->thumb() : nullptr);
    // Without a picture its column would stay empty: the texts take the row's whole width until one comes.
    const bool pictured = thumb->image() != nullptr;
    thumb->setHidden(!pictured);
    const double left = pictured ? thumb->frame().maxX() + kTextGap : thumb->frame().x();
    for (ui::Label* label : { authorAndName.get(), shortDescription.get() }) {
        if (!label) continue;
        const gfx::Rect frame = label->frame();
        label->setFrame({ left, frame.y(), frame.maxX() - left, frame.height() });
    }
}

} // namespace lumentra
