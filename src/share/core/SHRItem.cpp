/*
 * Builds shareable items, gives access to their free-form values, and turns them into a
 * property-list dictionary and back. Each factory sets the share type together with the fields
 * that belong to it; the other optionals stay unset, and absence is carried through the dictionary
 * as a missing key. The round trip is not exact: a picture is stored as PNG data, the URL is
 * stored with its escapes decoded, and file bytes are written but not read back.
 */
#include "share/core/SHRItem.h"

#include "foundation/Exception.h"
#include "foundation/Text.h"

namespace lumentra {

SHRItem SHRItem::withURL(fnd::URL url, std::optional<std::string> title)
{
    SHRItem item;
    item.shareType = SHRShareTypeURL;
    item.URL = std::move(url);
    item.title = std::move(title);
    return item;
}

SHRItem SHRItem::withImage(gfx::ImageRef image, std::optional<std::string> title)
{
    SHRItem item;
    item.shareType = SHRShareTypeImage;
    item.image = std::move(image);
    item.title = std::move(title);
    return item;
}

SHRItem SHRItem::withText(std::string text)
{
    SHRItem item;
    item.shareType = SHRShareTypeText;
    item.text = std::move(text);
    return item;
}

// Data, file name and MIME type are set even when they are empty, so a present optional here does
// not mean that there is content. Only the title can stay unset.
SHRItem SHRItem::withFile(fnd::Data data, std::string filename, std::string mimeType, std::optional<std::string> title)
{
    SHRItem item;
    item.shareType = SHRShareTypeFile;
    item.data = std::move(data);
    item.filename = std::move(filename);
    item.mimeType = std::move(mimeType);
    item.title = std::move(title);
    return item;
}

// Names types 0 to 4 only. SHRShareTypeUserInfo, which is 6, takes the default branch and throws,
// so a caller with an unchecked type must test the range first, as description() does.
std::string SHRItem::shareTypeToString(int32_t type)
{
    switch (type) {
    case SHRShareTypeUndefined:
        return "SHRShareTypeUndefined";
    case SHRShareTypeURL:
        return "SHRShareTypeURL";
    case SHRShareTypeText:
        return "SHRShareTypeText";
    case SHRShareTypeImage:
        return "SHRShareTypeImage";
    case SHRShareTypeFile:
        return "SHRShareTypeFile";
    default:
        throw fnd::Exception(fnd::NSGenericException, "Unexpected FormatType.");
    }
}

void SHRItem::setCustomValue(fnd::Value value, const std::string& key)
{
    // This comes before the null test, so removing a key from an item without custom values leaves
    // an empty dictionary, which dictionaryRepresentation() then writes out under "custom".
    if (!custom) custom.emplace();
    if (value.isNull())
        custom->erase(key);
    else
        (*custom)[key] = std::move(value);
}

fnd::Value SHRItem::customValueForKey(const std::string& key) const
{
    if (!custom) return fnd::Value();
    auto found = custom->find(key);
    return found == custom->end() ? fnd::Value() : found->second;
}

bool SHRItem::customBoolForSwitchKey(const std::string& key) const
{
    fnd::Value value = customValueForKey(key);
    // The kind is tested before the text is read. A number 1, a boolean or the text "true"
    // therefore counts as off, and so does an absent key, which arrives here as null.
    return value.isString() && value.asString() == "1";
}

fnd::Value SHRItem::dictionaryRepresentation() const
{
    fnd::Value dictionary = fnd::Value::dictionary();
    dictionary.set("shareType", fnd::Value::integer(shareType, fnd::NumberType::SInt32));
    if (custom) dictionary.set("custom", fnd::Value::dictionary(*custom));
    // The stored form has its escapes replaced, as it always had; reading re-escapes what then is no URL.
    if (URL) dictionary.set("URL", fnd::percentDecode(URL->absoluteString()));
    if (title) dictionary.set("title", *title);
    if (text) dictionary.set("text", *text);
    if (tags) dictionary.set("tags", *tags);
    if (mimeType) dictionary.set("mimeType", *mimeType);
    if (filename) dictionary.set("filename", *filename);
    if (data) dictionary.set("data", fnd::Value::data(*data));
    // The picture is encoded anew on each call, so the call is costly for a large one. A null
    // image writes no key.
    if (image) dictionary.set("image", fnd::Value::data(image->pngData()));
    return dictionary;
}

namespace {

std::optional<std::string> stringFor(const fnd::Value& dictionary, const char* key)
{
    const fnd::Value* value = dictionary.find(key);
    // An absent key and a value of another kind give the same answer, so a damaged entry loses
    // that one field and the rest of the item can still be read.
    if (!value || !value->isString()) return std::nullopt;
    return value->asString();
}

} // namespace

SHRItem SHRItem::itemFromDictionary(const fnd::Value& dictionary)
{
    SHRItem item;
    // The number is not checked against the enum: a stored 9 stays 9, which shareTypeToString()
    // refuses and description() shows as "9".
    if (const fnd::Value* type = dictionary.find("shareType"); type && type->isNumber())
        item.shareType = static_cast<int32_t>(type->asInt());
    if (const fnd::Value* custom = dictionary.find("custom"); custom && custom->isDictionary())
        item.custom = custom->mutableCopy().asDictionary();
    if (auto stored = stringFor(dictionary, "URL")) {
        item.URL = fnd::URL::withString(*stored);
        // Second try for text that lost its escapes when it was stored: a path with "a%20b" was
        // written as "a b", and escaping puts the "%20" back. If this fails too, the URL stays
        // unset.
        if (!item.URL) item.URL = fnd::URL::withString(fnd::escapingNonURLCharacters(*stored));
    }
    item.title = stringFor(dictionary, "title");
    item.text = stringFor(dictionary, "text");
    item.tags = stringFor(dictionary, "tags");
    item.mimeType = stringFor(dictionary, "mimeType");
    item.filename = stringFor(dictionary, "filename");
    // An entry without bytes leaves the image null and never reaches the decoder.
    if (const fnd::Value* png = dictionary.find("image"); png && png->isData() && !png->asData().empty())
        item.image = gfx::Image::withData(png->asData().data(), png->asData().size());
    return item;
}

namespace {

std::string orNull(const std::optional<std::string>& text)
{
    return text ? *text : "(null)";
}

std::string imageDescription(const gfx::ImageRef& image)
{
    if (!image) return "(null)";
    // %g writes whole sizes without decimals, as in "<Image 640x480>".
    return fnd::format("<Image %gx%g>", image->size().width, image->size().height);
}

} // namespace

std::string SHRItem::description() const
{
    // The range test keeps shareTypeToString() from throwing: type 3 shows its name, type 6 shows
    // "6". File name, MIME type and data do not appear in the text.
    std::string type = shareType >= SHRShareTypeUndefined && shareType <= SHRShareTypeFile
        ? shareTypeToString(shareType)
        : std::to_string(shareType);
    return "Share type: " + type + "\nURL:" + (URL ? URL->absoluteString() : "(null)") + "\nImage:"
        + imageDescription(image) + "\nTitle: " + orNull(title) + "\nText: " + orNull(text) + "\nTags:" + orNull(tags)
        + "\nCustom fields:" + (custom ? fnd::Value::dictionary(*custom).description() : "(null)");
}

} // namespace lumentra
