#pragma once
// What the Evernote sharer sends, made from a share item without the network: the note with its ENML content,
// title, tags, source URL, resources and creation time; the media tag of a resource; and the texts of the service's
// error codes. The title, text and URL are escaped for XML wherever they go into the content.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "edam_types.h"
#include "foundation/Value.h"
#include "share/core/SHRItem.h"

namespace lumentra {

// The item's picture, already encoded, with its size in points.
struct SHREvernotePicture {
    fnd::Data jpeg;
    double width = 0;
    double height = 0;
};

// The note for `item`, starting from `prepared` (a caller's note whose set fields take precedence). The notebook
// is left to the caller; `createdSeconds` is the present time in seconds since 1970.
edam::EDAMNote SHREvernoteNoteForItem(const SHRItem& item, const std::optional<SHREvernotePicture>& picture,
    edam::EDAMNote prepared, int64_t createdSeconds);

// The bytes at a resource's source address; none when they cannot be had.
using SHREvernoteFetch = std::function<std::optional<fnd::Data>(const std::string& url)>;

// A caller's note may name its pictures by address alone: each resource without data whose mime type is
// "image/jpeg" and whose source URL is set takes the bytes fetched from there when they form a picture, and the
// content's `<img src="URL" />` becomes its media tag at the picture's size. A resource that cannot be fetched, or
// whose bytes are no picture, stays as it was.
void SHREvernoteFetchResources(edam::EDAMNote& note, const SHREvernoteFetch& fetch);

// A resource holding `body`: its data (body, size and the body's MD5) also as its recognition data.
edam::EDAMResource SHREvernoteResource(fnd::Data body, std::string mime);

// `<en-media type="MIME" height="H" width="W" hash="MD5"/>`, the size only when both are above 0.
std::string SHREvernoteMediaTag(const edam::EDAMResource& resource, double width = 0, double height = 0);

// The tag names in `tags`, split at blanks; the empty names that repeated blanks leave are not names.
std::vector<std::string> SHREvernoteTagNames(const std::string& tags);

// The text of a user exception's error code ("Invalid format", ...; "Unknown error from Evernote" for the rest).
std::string SHREvernoteErrorText(int32_t errorCode);
// Codes 8 and 9: the stored login no longer works.
bool SHREvernoteErrorAsksForLogin(int32_t errorCode);

} // namespace lumentra
