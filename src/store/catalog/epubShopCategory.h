#pragma once
// One category of the store catalog: its id, name, sort order, thumbnail address and the items it lists. Built and
// read on the main thread; the catalog (epubShopManager) holds it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Image.h"
#include "store/catalog/CatalogThumbnail.h"

namespace lumentra {

class DataRequest;
class epubShopMerchandise;

// A category's thumbnail was saved. Object: the epubShopCategory. Main thread.
inline constexpr const char* kepubShopCategoryThumbLoaded = "epubShopCategoryThumbLoaded";

class epubShopCategory : public std::enable_shared_from_this<epubShopCategory> {
    struct PrivateTag { };

public:
    // A category with an empty item list. An empty `thumbURL` means it has no thumbnail address.
    static std::shared_ptr<epubShopCategory> categoryWithId(
        std::string categoryId, std::string name, int32_t sortOrder, std::string thumbURL);
    epubShopCategory(PrivateTag, std::string categoryId, std::string name, int32_t sortOrder, std::string thumbURL);

    // Larger values are listed first.
    int32_t sortOrder() const { return m_sortOrder; }
    void setSortOrder(int32_t sortOrder) { m_sortOrder = sortOrder; }
    const std::string& categoryId() const { return m_categoryId; }
    void setCategoryId(std::string categoryId) { m_categoryId = std::move(categoryId); }
    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    const std::string& thumbURL() const { return m_thumbURL; }
    void setThumbURL(std::string thumbURL) { m_thumbURL = std::move(thumbURL); }

    // The items of this category, in the order added until sortMerchandises.
    const std::vector<std::shared_ptr<epubShopMerchandise>>& merchandises() const { return m_merchandises; }
    void addMerchandise(std::shared_ptr<epubShopMerchandise> merchandise);
    // By author, then by name (epubShopMerchandise::compareByAuthorAndName); items that compare equal keep their
    // order.
    void sortMerchandises();

    // Negative when this category comes before `other` (its sort order is greater), positive when after, zero
    // when their sort orders are equal: categories are listed by descending sort order.
    int compareUsingSortOrder(const epubShopCategory& other) const;

    // The saved thumbnail "c_" + id, or none while it is missing; then, when the category has an address, one
    // load of it is queued and kepubShopCategoryThumbLoaded is posted once it is saved.
    gfx::ImageRef thumb();
    // The end of a thumbnail load (main thread): saves a picture and posts kepubShopCategoryThumbLoaded.
    void thumbLoaded(const DataRequest& request);

    // "Category named: <name>, id: <id>, sortOrder: <n>".
    std::string description() const;

private:
    int32_t m_sortOrder;
    std::string m_categoryId;
    std::string m_name;
    std::string m_thumbURL;
    std::vector<std::shared_ptr<epubShopMerchandise>> m_merchandises;
    CatalogThumbnail m_thumbnail;
};

} // namespace lumentra
