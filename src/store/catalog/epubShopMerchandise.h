#pragma once
// One item of the store catalog: a book to take by download, with its id (also the id of the book it becomes in the
// library), texts, download address, price and the categories that list it. Built and read on the main thread; the
// catalog (epubShopManager) holds it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Image.h"
#include "store/catalog/CatalogThumbnail.h"

namespace lumentra {

class DataRequest;
class epubShopCategory;

// An item's thumbnail was saved. Object: the epubShopMerchandise. Main thread.
inline constexpr const char* kepubShopMerchandiseThumbLoaded = "epubShopMerchandiseThumbLoaded";

class epubShopMerchandise : public std::enable_shared_from_this<epubShopMerchandise> {
    struct PrivateTag { };

public:
    // An item of type 0 with no category; the price truncated to an integer (9.99 gives 9). An empty `thumbURL`
    // means it has no thumbnail address.
    static std::shared_ptr<epubShopMerchandise> merchandiseWithId(std::string merchandiseId, std::string name,
        std::string description, std::string link, std::string author, bool purchased, float price,
        std::string thumbURL);
    epubShopMerchandise(PrivateTag, std::string merchandiseId, std::string name, std::string description,
        std::string link, std::string author, bool purchased, int32_t price, std::string thumbURL);

    const std::string& merchandiseId() const { return m_merchandiseId; }
    void setMerchandiseId(std::string merchandiseId) { m_merchandiseId = std::move(merchandiseId); }
    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    const std::string& description() const { return m_description; }
    void setDescription(std::string description) { m_description = std::move(description); }
    // The address of the book file.
    const std::string& downloadLink() const { return m_downloadLink; }
    void setDownloadLink(std::string downloadLink) { m_downloadLink = std::move(downloadLink); }
    // The address the library downloads the book from: the link, except that a file address with a relative path
    // ("file:" without "//", any case of the scheme) names a file of the application bundle, as the bundle's own
    // catalog names the books shipped with the application; it becomes that file's full file URL wherever the
    // bundle is installed. A relative path that climbs out of the bundle gives "" (no address to read).
    std::string downloadURL() const;
    int32_t type() const { return m_type; }
    void setType(int32_t type) { m_type = type; }
    const std::string& author() const { return m_author; }
    void setAuthor(std::string author) { m_author = std::move(author); }
    const std::string& thumbURL() const { return m_thumbURL; }
    void setThumbURL(std::string thumbURL) { m_thumbURL = std::move(thumbURL); }
    bool purchased() const { return m_purchased; }
    void setPurchased(bool purchased) { m_purchased = purchased; }
    // 0: free.
    int32_t price() const { return m_price; }
    void setPrice(int32_t price) { m_price = price; }

    // The categories that list this item, in the order added. The item does not keep them alive (they list it);
    // a category the catalog has let go of is left out.
    std::vector<std::shared_ptr<epubShopCategory>> categories() const;
    void addParentCategory(const std::shared_ptr<epubShopCategory>& category);

    // The authors compared as texts; when equal, the names: negative, zero or positive.
    int compareByAuthorAndName(const epubShopMerchandise& other) const;

    // The saved thumbnail "m_" + id, or none while it is missing; then, when the item has an address, one load of
    // it is queued and kepubShopMerchandiseThumbLoaded is posted once it is saved.
    gfx::ImageRef thumb();
    // The end of a thumbnail load (main thread): saves a picture and posts kepubShopMerchandiseThumbLoaded.
    void thumbLoaded(const DataRequest& request);

private:
    std::string m_merchandiseId;
    std::vector<std::weak_ptr<epubShopCategory>> m_categories;
    std::string m_name;
    std::string m_description;
    std::string m_downloadLink;
    int32_t m_type = 0;
    std::string m_author;
    std::string m_thumbURL;
    bool m_purchased;
    int32_t m_price;
    CatalogThumbnail m_thumbnail;
};

} // namespace lumentra
