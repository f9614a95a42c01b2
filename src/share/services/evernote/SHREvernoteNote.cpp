/*
 * Turns a share item into a complete note without touching the network itself.
 * SHREvernoteNoteForItem merges the item into the caller's note and, when that has no content,
 * writes the ENML; each picture or file becomes a resource plus a media tag in the text. The two
 * are tied by the MD5 of the same bytes, kept raw in the resource and as text in the tag, so a
 * body must not change once its tag is written. SHREvernoteFetchResources works on a note whose
 * content is already set, because it replaces image elements there.
 */
#include "share/services/evernote/SHREvernoteNote.h"

#include <cmath>
#include <cstdio>

#include "graphics/Image.h"
#include "share/core/SHRXMLEscape.h"
#include "share/core/ShareText.h"
#include "system/Digest.h"

namespace lumentra {

namespace {

// Leaves the en-note element open; SHREvernoteNoteForItem closes it after the last part. What goes
// between has to be well-formed XML.
constexpr const char* kENMLHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                  "<!DOCTYPE en-note SYSTEM \"http://xml.evernote.com/pub/enml2.dtd\">"
                                  "<en-note style=\"word-wrap: break-word; -webkit-nbsp-mode: space; "
                                  "-webkit-line-break: after-white-space;\">";

std::string bytesOf(const fnd::Data& data)
{
    return std::string(data.begin(), data.end());
}

void replaceAll(std::string& text, const std::string& from, const std::string& to)
{
    // An empty pattern matches at every position, and the loop would never end.
    if (from.empty()) return;
    // The search resumes behind the inserted text, so a replacement that contains the pattern is
    // not replaced again: "a" to "aa" turns "aa" into "aaaa" and stops.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string withoutDecimals(double value)
{
    // Rounds instead of cutting off, so 320.6 becomes "321".
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
}

} // namespace

edam::EDAMResource SHREvernoteResource(fnd::Data body, std::string mime)
{
    const sys::Md5Digest digest = sys::md5(body.data(), body.size());
    edam::EDAMData data;
    // The digest goes in as raw bytes, which may include zeros, hence the copy by range. The
    // setters are used because they also mark a field as set; Thrift does not write an optional
    // field without that mark.
    data.__set_bodyHash(std::string(digest.begin(), digest.end()));
    data.__set_size(static_cast<int32_t>(body.size()));
    data.__set_body(bytesOf(body));
    edam::EDAMResource resource;
    resource.__set_data(data);
    resource.__set_recognition(data);
    resource.__set_mime(std::move(mime));
    return resource;
}

// The hash is worked out from the body because bodyHash holds raw bytes unfit for an attribute, so
// the resource needs its body by now. The size part ends in a blank that parts it from the hash.
std::string SHREvernoteMediaTag(const edam::EDAMResource& resource, double width, double height)
{
    std::string size;
    if (width > 0 && height > 0)
        size = "height=\"" + withoutDecimals(height) + "\" width=\"" + withoutDecimals(width) + "\" ";
    const std::string& body = resource.data.body;
    return "<en-media type=\"" + SHRXMLEscape(resource.mime) + "\" " + size + "hash=\""
        + SHRmd5(fnd::Data(body.begin(), body.end())) + "\"/>";
}

void SHREvernoteFetchResources(edam::EDAMNote& note, const SHREvernoteFetch& fetch)
{
    if (!note.__isset.resources) return;
    for (edam::EDAMResource& resource : note.resources) {
        // Resources that already have data are passed over, so the caller's own bytes are kept and
        // a second run fetches only what failed before.
        if (resource.__isset.data || resource.mime != "image/jpeg" || !resource.__isset.attributes
            || !resource.attributes.__isset.sourceURL || resource.attributes.sourceURL.empty())
            continue;
        const std::string url = resource.attributes.sourceURL;
        try {
            const std::optional<fnd::Data> bytes = fetch(url);
            if (!bytes || bytes->empty()) continue;
            // Decoding serves two ends: it turns away bytes that are no picture, such as an error
            // page, and it gives the size for the tag.
            const gfx::ImageRef image = gfx::Image::withData(bytes->data(), bytes->size());
            if (!image) continue;
            const edam::EDAMResource filled = SHREvernoteResource(*bytes, resource.mime);
            resource.__set_data(filled.data);
            resource.__set_recognition(filled.recognition);
            if (!note.__isset.content) continue;
            const std::string tag = SHREvernoteMediaTag(resource, image->size().width, image->size().height);
            // The content is XML: the address stands in it escaped, though a caller may have written it as it is.
            replaceAll(note.content, "<img src=\"" + SHRXMLEscape(url) + "\" />", tag);
            // For an address with nothing to escape both patterns are the same, and this pass
            // finds nothing left.
            replaceAll(note.content, "<img src=\"" + url + "\" />", tag);
        } catch (const std::exception&) {
            // A failure ends the work on this resource alone; the ones after it are still fetched.
            continue;
        }
    }
}

std::vector<std::string> SHREvernoteTagNames(const std::string& tags)
{
    std::vector<std::string> names;
    size_t start = 0;
    // For "news  web" the first blank at 4 gives "news", the second at 5 gives an empty piece that
    // is skipped, and the end at 9 gives "web". Moving one past the end stops the loop; an empty
    // string yields no names.
    while (start <= tags.size()) {
        size_t blank = tags.find(' ', start);
        if (blank == std::string::npos) blank = tags.size();
        if (blank > start) names.push_back(tags.substr(start, blank - start));
        start = blank + 1;
    }
    return names;
}

std::string SHREvernoteErrorText(int32_t errorCode)
{
    switch (errorCode) {
    case 2:
        return "Invalid format";
    case 3:
        return "Permission Denied";
    case 4:
        return "Internal Evernote Error";
    case 5:
        return "Data Required";
    case 7:
        return "Quota Reached";
    case 8:
        return "Invalid Auth";
    case 9:
        return "Auth Expired";
    case 10:
        return "Data Conflict";
    // Codes without a case of their own, 1 and 6 among them, end here.
    default:
        return "Unknown error from Evernote";
    }
}

bool SHREvernoteErrorAsksForLogin(int32_t errorCode)
{
    return errorCode == 8 || errorCode == 9;
}

// The caller's note arrives by value and is changed as a copy. Resources and attributes are worked
// on separately and put back at the end, which marks both as set even when they are empty.
edam::EDAMNote SHREvernoteNoteForItem(
    const SHRItem& item, const std::optional<SHREvernotePicture>& picture, edam::EDAMNote note, int64_t createdSeconds)
{
    std::vector<edam::EDAMResource> resources
        = note.__isset.resources ? note.resources : std::vector<edam::EDAMResource>();
    edam::EDAMNoteAttributes attributes = note.__isset.attributes ? note.attributes : edam::EDAMNoteAttributes();
    const std::string url = item.URL ? item.URL->absoluteString() : "";
    if (!attributes.__isset.sourceURL && !url.empty()) attributes.__set_sourceURL(url);

    // The item's title wins over one in the caller's note; "Untitled" is used when neither has
    // one.
    if (item.title && !item.title->empty())
        note.__set_title(*item.title);
    else if (!note.__isset.title)
        note.__set_title(SHRLocalizedText("Untitled"));
    // The content names the item's own title: a note without one gets "Untitled" as its title only.
    const std::string title = item.title.value_or("");

    if (!note.__isset.tagNames && item.tags) note.__set_tagNames(SHREvernoteTagNames(*item.tags));

    // Content brought by the caller is kept whole: the item's text, picture and data are then
    // neither written into it nor attached.
    if (!note.__isset.content) {
        std::string content = kENMLHead;
        if (!url.empty()) {
            const std::string href = SHRXMLEscape(url);
            // With a URL, a title becomes a linked heading above the link paragraph; without a URL
            // it is a plain heading.
            if (!title.empty()) content += "<h1><a href=\"" + href + "\">" + SHRXMLEscape(title) + "</a></h1>";
            content += "<p><a href=\"" + href + "\">" + href + "</a></p>";
            attributes.__set_sourceURL(url);
        } else if (!title.empty()) {
            content += "<h1>" + SHRXMLEscape(title) + "</h1>";
        }
        if (item.text && !item.text->empty()) content += "<p>" + SHRXMLEscape(*item.text) + "</p>";
        if (picture) {
            edam::EDAMResource resource = SHREvernoteResource(picture->jpeg, "image/jpeg");
            content += "<p>" + SHREvernoteMediaTag(resource, picture->width, picture->height) + "</p>";
            // Moved only after the tag is built, since the tag's hash is computed from the body
            // that the move takes away.
            resources.push_back(std::move(resource));
        }
        if (item.data) {
            // Data without a mime type gets an empty one, and its tag carries no size.
            edam::EDAMResource resource = SHREvernoteResource(*item.data, item.mimeType.value_or(""));
            content += "<p>" + SHREvernoteMediaTag(resource) + "</p>";
            resources.push_back(std::move(resource));
        }
        content += "</en-note>";
        note.__set_content(std::move(content));
    }
    note.__set_resources(std::move(resources));
    note.__set_attributes(std::move(attributes));
    // The service counts in milliseconds: 1700000000 becomes 1700000000000.
    note.__set_created(createdSeconds * 1000);
    return note;
}

} // namespace lumentra
