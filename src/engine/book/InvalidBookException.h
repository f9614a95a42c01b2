#pragma once
// The failure raised while opening a book: named "Invalid book", with the localized text of a message key as
// its reason (the key itself when the strings table lacks it).
#include <string>
#include <vector>

#include "foundation/Exception.h"

namespace lumentra {

// The message keys of the book engine's own failures.
namespace InvalidBookKey {
inline constexpr const char* UnzipFailed = "STRING_UNZIP_FAILED";
inline constexpr const char* NoContainerXml = "STRING_NO_CONTAINER_XML";
inline constexpr const char* NoOpf = "STRING_NOOPF";
inline constexpr const char* NoToc = "STRING_NOTOC";
inline constexpr const char* BadToc = "STRING_BADTOC";
inline constexpr const char* TocReadOrderCheckFail = "STRING_TOC_READORDER_CHECK_FAIL";
inline constexpr const char* InvalidEpub = "STRING_INVALID_EPUB";
inline constexpr const char* TocAnchorMissing = "STRING_TOC_FILE_POINTS_TO_ANCHOR_S_IN_FILE_S_DOESNT_EXIST";
} // namespace InvalidBookKey

class InvalidBookException : public fnd::Exception {
public:
    static constexpr const char* kName = "Invalid book";

    // The reason is the localized text of `messageKey`.
    static InvalidBookException withKey(const std::string& messageKey);
    // The reason is the localized text of `messageKey` used as a format ("%@" …) filled with `arguments`.
    static InvalidBookException withKey(const std::string& messageKey, const std::vector<std::string>& arguments);
    // The reason as given (a loader with a fixed text of its own); the message key is empty.
    static InvalidBookException withReason(const std::string& reason);

    const std::string& messageKey() const { return m_messageKey; }

private:
    InvalidBookException(std::string reason, std::string messageKey);
    std::string m_messageKey;
};

} // namespace lumentra
