/*
 * Makes store items and answers what is asked of them: the address to download from, the
 * categories still alive, their order by author and name, and a thumbnail. merchandiseWithId puts
 * each item it makes under a shared pointer, which thumb() needs for shared_from_this. A thumbnail
 * takes two steps: thumb() asks for the saved picture and hands over a callback, and that callback
 * runs thumbLoaded(), which announces the picture.
 */
#include "store/catalog/epubShopMerchandise.h"

#include <cmath>

#include "foundation/Bundle.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Text.h"
#include "store/catalog/DataRequest.h"
#include "store/catalog/epubShopCategory.h"

namespace lumentra {

namespace {

// Converting a float outside the int32_t range is undefined, so both ends are clamped and NaN
// becomes 0. As a float, 2147483647 rounds up to 2147483648, so >= catches the first value that
// does not fit.
int32_t truncatedPrice(float price)
{
    if (std::isnan(price)) return 0;
    if (price >= 2147483647.0f) return INT32_MAX;
    if (price <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(price);
}

int compareAsTexts(const std::string& a, const std::string& b)
{
    const int c = fnd::toUtf16(a).compare(fnd::toUtf16(b));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

std::shared_ptr<epubShopMerchandise> epubShopMerchandise::merchandiseWithId(std::string merchandiseId, std::string name,
    std::string description, std::string link, std::string author, bool purchased, float price, std::string thumbURL)
{
    return std::make_shared<epubShopMerchandise>(PrivateTag {}, std::move(merchandiseId), std::move(name),
        std::move(description), std::move(link), std::move(author), purchased, truncatedPrice(price),
        std::move(thumbURL));
}

epubShopMerchandise::epubShopMerchandise(PrivateTag, std::string merchandiseId, std::string name,
    std::string description, std::string link, std::string author, bool purchased, int32_t price, std::string thumbURL)
    : m_merchandiseId(std::move(merchandiseId))
    , m_name(std::move(name))
    , m_description(std::move(description))
    , m_downloadLink(std::move(link))
    , m_author(std::move(author))
    , m_thumbURL(std::move(thumbURL))
    , m_purchased(purchased)
    , m_price(price)
{
}

std::string epubShopMerchandise::downloadURL() const
{
    constexpr std::string_view kFileScheme = "file:";
    const std::string_view link = m_downloadLink;
    // A bare "file:" is returned as it stands too, so the rest taken below has at least one
    // character for front().
    if (link.size() <= kFileScheme.size() || fnd::toLower(link.substr(0, kFileScheme.size())) != kFileScheme)
        return m_downloadLink;
    const std::string_view relative = link.substr(kFileScheme.size());
    if (relative.front() == '/') return m_downloadLink;
    const std::string bundle = fnd::standardizePath(fnd::Bundle::main().bundlePath());
    const std::string path = fnd::standardizePath(bundle + "/" + fnd::percentDecode(relative));
    if (path == bundle || !fnd::isPathInside(path, bundle)) return "";
    return "file://" + fnd::percentEncode(path, "/");
}

std::vector<std::shared_ptr<epubShopCategory>> epubShopMerchandise::categories() const
{
    std::vector<std::shared_ptr<epubShopCategory>> alive;
    alive.reserve(m_categories.size());
    for (const auto& category : m_categories)
        if (auto held = category.lock()) alive.push_back(std::move(held));
    return alive;
}

void epubShopMerchandise::addParentCategory(const std::shared_ptr<epubShopCategory>& category)
{
    // Duplicates are not filtered: a category added twice is listed twice.
    if (category) m_categories.push_back(category);
}

int epubShopMerchandise::compareByAuthorAndName(const epubShopMerchandise& other) const
{
    const int byAuthor = compareAsTexts(m_author, other.m_author);
    return byAuthor != 0 ? byAuthor : compareAsTexts(m_name, other.m_name);
}

gfx::ImageRef epubShopMerchandise::thumb()
{
    return m_thumbnail.image(CatalogThumbnail::filePath("m_", m_merchandiseId), m_thumbURL, shared_from_this(),
        [this](const std::shared_ptr<DataRequest>& request) { thumbLoaded(*request); });
}

void epubShopMerchandise::thumbLoaded(const DataRequest& request)
{
    // The path is built anew from the current id, so an id changed since thumb() was called gives
    // the new id's path.
    if (m_thumbnail.finishLoad(CatalogThumbnail::filePath("m_", m_merchandiseId), request))
        fnd::NotificationCenter::defaultCenter().post(kepubShopMerchandiseThumbLoaded, this);
}

} // namespace lumentra
