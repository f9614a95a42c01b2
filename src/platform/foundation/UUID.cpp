/*
 * Makes version 4 identifiers by filling all sixteen bytes with random data and then overwriting
 * the six bits the format fixes. The text form is built from the bytes at each call.
 */
#include "foundation/UUID.h"

#include <sys/random.h>

#include <cerrno>
#include <random>

namespace lumentra::fnd {

UUID UUID::random()
{
    UUID uuid;
    size_t filled = 0;
    while (filled < uuid.m_bytes.size()) {
        // May deliver fewer bytes than asked or be interrupted by a signal; the loop then asks
        // again for the remainder only.
        const ssize_t got = getrandom(uuid.m_bytes.data() + filled, uuid.m_bytes.size() - filled, 0);
        if (got > 0) {
            filled += static_cast<size_t>(got);
        } else if (got < 0 && errno != EINTR) {
            // A kernel without getrandom still has a random device behind std::random_device.
            std::random_device device;
            for (; filled < uuid.m_bytes.size(); ++filled) uuid.m_bytes[filled] = static_cast<uint8_t>(device());
        }
    }
    // Version 4 in the high half of byte 6, and the variant in the top two bits of byte 8: 0xff
    // becomes 0x4f and 0xbf.
    uuid.m_bytes[6] = static_cast<uint8_t>((uuid.m_bytes[6] & 0x0f) | 0x40);
    uuid.m_bytes[8] = static_cast<uint8_t>((uuid.m_bytes[8] & 0x3f) | 0x80);
    return uuid;
}

std::string UUID::uuidString() const
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (size_t i = 0; i < m_bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += kDigits[m_bytes[i] >> 4];
        text += kDigits[m_bytes[i] & 0x0f];
    }
    return text;
}

} // namespace lumentra::fnd
