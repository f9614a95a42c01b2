#pragma once
// MD5 digests as 32 upper-case hexadecimal digits, the form the device identifier is sent in.
#include <string>
#include <string_view>

#include "foundation/Value.h"

namespace lumentra {

class QVDigest {
public:
    // The digest of the text's UTF-8 bytes up to the first zero byte.
    static std::string md5sum(std::string_view text);
    // The digest of all the bytes.
    static std::string md5fromData(const fnd::Data& data);
};

} // namespace lumentra
