/*
 * Holds a category's data, orders its items and obtains its thumbnail. thumb() returns the saved
 * picture or starts a load that comes back through thumbLoaded; once the file is written, the
 * notification tells listeners that calling thumb() again will find it. A category must be owned
 * by a shared_ptr, as categoryWithId makes it, because thumb() calls shared_from_this.
 */
#include "store/catalog/epubShopCategory.h"

#include <algorithm>

#include "foundation/NotificationCenter.h"
#include "foundation/Text.h"
#include "store/catalog/DataRequest.h"
#include "store/catalog/epubShopMerchandise.h"

namespace lumentra {

std::shared_ptr<epubShopCategory> epubShopCategory::categoryWithId(
    std::string categoryId, std::string name, int32_t sortOrder, std::string thumbURL)
{
    return std::make_shared<epubShopCategory>(
        PrivateTag {}, std::move(categoryId), std::move(name), sortOrder, std::move(thumbURL));
}

epubShopCategory::epubShopCategory(
    PrivateTag, std::string categoryId, std::string name, int32_t sortOrder, std::string thumbURL)
    : m_sortOrder(sortOrder)
    , m_categoryId(std::move(categoryId))
    , m_name(std::move(name))
    , m_thumbURL(std::move(thumbURL))
{
}

void epubShopCategory::addMerchandise(std::shared_ptr<epubShopMerchandise> merchandise)
{
    // A null item is dropped here, which lets sortMerchandises dereference each entry unchecked.
    if (merchandise) m_merchandises.push_back(std::move(merchandise));
}

void epubShopCategory::sortMerchandises()
{
    // The order of compareByAuthorAndName, with each text turned into UTF-16 once rather than at every comparison.
    struct Key {
        std::u16string author;
        std::u16string name;
        std::shared_ptr<epubShopMerchandise> merchandise;
    };
    std::vector<Key> keys;
    keys.reserve(m_merchandises.size());
    for (auto& merchandise : m_merchandises)
        keys.push_back({ fnd::toUtf16(merchandise->author()), fnd::toUtf16(merchandise->name()), merchandise });
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        // Texts compare by UTF-16 code unit, not by language rules: "Zola" comes before "adams",
        // as "Z" is 90 and "a" is 97.
        const int byAuthor = a.author.compare(b.author);
        return byAuthor != 0 ? byAuthor < 0 : a.name < b.name;
    });
    // The keys hold their own reference to each item, so overwriting a slot cannot free an item
    // still waiting to be placed.
    for (size_t i = 0; i < keys.size(); ++i) m_merchandises[i] = std::move(keys[i].merchandise);
}

int epubShopCategory::compareUsingSortOrder(const epubShopCategory& other) const
{
    // The signs are turned round for descending order: 10 against 5 gives -1. Comparing instead of
    // subtracting also avoids overflow at the ends of the int32_t range.
    if (m_sortOrder > other.m_sortOrder) return -1;
    if (m_sortOrder < other.m_sortOrder) return 1;
    return 0;
}

gfx::ImageRef epubShopCategory::thumb()
{
    // The shared pointer passed as target keeps this category alive until the callback has run,
    // which is what makes capturing the bare `this` valid.
    return m_thumbnail.image(CatalogThumbnail::filePath("c_", m_categoryId), m_thumbURL, shared_from_this(),
        [this](const std::shared_ptr<DataRequest>& request) { thumbLoaded(*request); });
}

void epubShopCategory::thumbLoaded(const DataRequest& request)
{
    // Nothing is posted when no file was saved; listeners hear nothing, and the next thumb() call
    // may queue a new load.
    if (m_thumbnail.finishLoad(CatalogThumbnail::filePath("c_", m_categoryId), request))
        fnd::NotificationCenter::defaultCenter().post(kepubShopCategoryThumbLoaded, this);
}

std::string epubShopCategory::description() const
{
    return "Category named: " + m_name + ", id: " + m_categoryId + ", sortOrder: " + std::to_string(m_sortOrder);
}

} // namespace lumentra
