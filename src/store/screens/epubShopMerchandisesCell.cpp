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
        if (thumb) thumb->setImage(nullptr);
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
    if (thumb && m_merchandise) thumb->setImage(m_merchandise->thumb());
}

} // namespace lumentra
