#pragma once
// The one thing a sharer shares: a link, a passage, a picture or a file, with a title and free-form extra values;
// and its property-list dictionary form, which the offline queue stores.
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/URL.h"
#include "foundation/Value.h"
#include "graphics/Image.h"

namespace lumentra {

enum SHRShareType : int32_t {
    SHRShareTypeUndefined = 0,
    SHRShareTypeURL = 1,
    SHRShareTypeText = 2,
    SHRShareTypeImage = 3,
    SHRShareTypeFile = 4,
    // A request for the service's user information; no content.
    SHRShareTypeUserInfo = 6,
};

class SHRItem {
public:
    // A service may share an item of its own kind that carries more (Evernote's prepared note): the sharer finds it
    // behind the item it is given.
    SHRItem() = default;
    SHRItem(const SHRItem&) = default;
    SHRItem(SHRItem&&) = default;
    SHRItem& operator=(const SHRItem&) = default;
    SHRItem& operator=(SHRItem&&) = default;
    virtual ~SHRItem() = default;

    // The factories (URL:title:, image:title:, text:, file:filename:mimeType:title:), named apart from the fields.
    static SHRItem withURL(fnd::URL url, std::optional<std::string> title = std::nullopt);
    static SHRItem withImage(gfx::ImageRef image, std::optional<std::string> title = std::nullopt);
    static SHRItem withText(std::string text);
    static SHRItem withFile(
        fnd::Data data, std::string filename, std::string mimeType, std::optional<std::string> title);

    // Raises NSGenericException "Unexpected FormatType." for a type outside 0 to 4.
    static std::string shareTypeToString(int32_t type);

    int32_t shareType = SHRShareTypeUndefined;
    std::optional<fnd::URL> URL;
    gfx::ImageRef image;
    std::optional<std::string> title;
    std::optional<std::string> text;
    std::optional<std::string> tags;
    std::optional<fnd::Data> data;
    std::optional<std::string> mimeType;
    std::optional<std::string> filename;
    // Absent until the first setCustomValue.
    std::optional<fnd::Dictionary> custom;

    // A null value removes the key (creating the empty dictionary all the same).
    void setCustomValue(fnd::Value value, const std::string& key);
    // Null when absent.
    fnd::Value customValueForKey(const std::string& key) const;
    // Switch fields store "1" or "0".
    bool customBoolForSwitchKey(const std::string& key) const;

    fnd::Value dictionaryRepresentation() const;
    // Any value is accepted; what is not of the expected type is left out. "data" is not read back.
    static SHRItem itemFromDictionary(const fnd::Value& dictionary);

    // Never raises: a type without a name shows its number.
    std::string description() const;
};

} // namespace lumentra
