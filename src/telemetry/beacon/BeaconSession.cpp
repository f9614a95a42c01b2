/*
 * Computes device facts and identifiers, and maintains a random UID shared through a named
 * pasteboard. The facts come from the system layer, and the device-based identifiers are SHA-1
 * hashes of texts built from them. The shared UID is "ID" plus a random UUID, stored with a
 * checksum that is verified on each read; a missing or damaged entry is replaced by a new one.
 * Stored values depend on the exact checksum arithmetic and text lengths, so changing either makes
 * existing entries unreadable.
 */
#include "telemetry/beacon/BeaconSession.h"

#include <random>

#include "foundation/Bundle.h"
#include "foundation/Text.h"
#include "system/DeviceFacts.h"
#include "system/Digest.h"
#include "telemetry/beacon/BeaconUtil.h"
#include "ui/textinput/NamedPasteboard.h"

namespace lumentra {

namespace {

constexpr size_t kMacBytes = 6;
constexpr uint32_t kChecksumDivisor = 0xB2733599;
// The stored text is the 38-character UID, made of "ID" and a 36-character UUID, followed by 8
// checksum digits.
constexpr size_t kStoredLength = 46;
constexpr size_t kUIDLength = 38;

fnd::Data bytesOf(const std::string& text)
{
    return fnd::Data(text.begin(), text.end());
}

// Bits of a byte string, bit 0 being the most significant bit of the first byte.
class BitString {
public:
    explicit BitString(const std::string& bytes)
        : m_bytes(bytes.begin(), bytes.end())
    {
    }
    size_t size() const { return m_bytes.size() * 8; }
    bool bit(size_t at) const { return (m_bytes[at / 8] >> (7 - at % 8)) & 1; }
    void setBit(size_t at, bool on)
    {
        // Bit 10, for example, lies in byte 1 under the mask 0x20.
        const auto mask = static_cast<uint8_t>(0x80 >> (at % 8));
        m_bytes[at / 8] = on ? (m_bytes[at / 8] | mask) : (m_bytes[at / 8] & ~mask);
    }
    // Reads 32 bits starting at any bit position; the caller keeps at + 31 below size().
    uint32_t word(size_t at) const
    {
        uint32_t w = 0;
        for (size_t i = 0; i < 32; ++i) w = (w << 1) | (bit(at + i) ? 1 : 0);
        return w;
    }
    void setWord(size_t at, uint32_t w)
    {
        for (size_t i = 0; i < 32; ++i) setBit(at + i, (w >> (31 - i)) & 1);
    }

private:
    std::vector<uint8_t> m_bytes;
};

std::optional<uint32_t> parseHex(std::string_view text)
{
    // Empty text and any character that is not a hexadecimal digit give none, which compares
    // unequal to every checksum.
    if (text.empty()) return std::nullopt;
    uint32_t value = 0;
    for (char c : text) {
        int digit = (c >= '0' && c <= '9') ? c - '0'
            : (c >= 'A' && c <= 'F')       ? c - 'A' + 10
            : (c >= 'a' && c <= 'f')       ? c - 'a' + 10
                                           : -1;
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    return value;
}

// A UID whose stored form stays valid: its checksum prints as eight hexadecimal digits, as a reader requires.
std::string newLastingUID()
{
    // The checksum is printed without padding to eight digits. 0x0ABCDEF1 would print as seven,
    // making a stored text of 45 characters that the reader rejects, so UIDs are drawn until the
    // checksum is at least 0x10000000.
    for (;;) {
        std::string uid = BeaconSession::generateCFUUIDBasedUID();
        if (BeaconSession::generateCFUUIDBasedUIDChecksum(uid) >= 0x10000000) return uid;
    }
}

} // namespace

std::string BeaconSession::devicePlatform()
{
    return sys::machine();
}

int64_t BeaconSession::deviceMemory()
{
    // Bytes become whole mebibytes, rounded down.
    return static_cast<int64_t>(sys::physicalMemory() / 1048576);
}

int64_t BeaconSession::deviceCPUFrequency()
{
    return static_cast<int64_t>(sys::cpuFrequency());
}

std::string BeaconSession::phoneID()
{
    const std::string bundleIdentifier
        = fnd::Bundle::main().objectForInfoDictionaryKey("CFBundleIdentifier").asString();
    return "IPHONE" + sys::uniqueIdentifier(bundleIdentifier);
}

fnd::Data BeaconSession::beaconID()
{
    const std::string phone = phoneID();
    BeaconUtil::debugLog("BeaconAnalytics: uniqueDeviceID = %s", phone.c_str());
    return hashData(bytesOf(phone));
}

fnd::Data BeaconSession::hashData(const fnd::Data& data)
{
    const sys::Sha1Digest digest = sys::sha1(data.data(), data.size());
    return fnd::Data(digest.begin(), digest.end());
}

std::string BeaconSession::hashDataToHexString(const fnd::Data& bytes)
{
    std::string text;
    // Two digits per byte keep leading zeros, so 0x0A gives "0a" and a 20-byte hash gives 40
    // characters.
    for (uint8_t byte : bytes) text += fnd::format("%02x", byte);
    return text;
}

std::string BeaconSession::macAddressText()
{
    std::vector<uint8_t> address = sys::hardwareAddressBytes();
    // Longer addresses are cut to six bytes; a shorter one gives a shorter text, and none gives an
    // empty text.
    if (address.size() > kMacBytes) address.resize(kMacBytes);
    std::string text;
    for (size_t i = 0; i < address.size(); ++i) text += fnd::format(i ? ":%02X" : "%02X", address[i]);
    return text;
}

fnd::Data BeaconSession::getMACBasedUID()
{
    // The prefix and the machine name enter the hash, so the input differs from that of getMACUID
    // for the same address.
    return hashData(bytesOf("IPHONE" + macAddressText() + devicePlatform()));
}

fnd::Data BeaconSession::getMACUID()
{
    return hashData(bytesOf(macAddressText()));
}

std::string BeaconSession::generateCFUUID()
{
    // Each thread seeds its own generator once, so no lock is needed.
    thread_local std::mt19937_64 generator { std::random_device {}() };
    uint8_t bytes[16];
    for (size_t i = 0; i < sizeof bytes; i += 8) {
        const uint64_t random = generator();
        for (size_t j = 0; j < 8; ++j) bytes[i + j] = static_cast<uint8_t>(random >> (8 * j));
    }
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4: random
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80); // the RFC 4122 variant
    std::string text;
    for (size_t i = 0; i < sizeof bytes; ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give the groups of 8, 4, 4, 4 and 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += fnd::format("%02X", bytes[i]);
    }
    return text;
}

std::string BeaconSession::generateCFUUIDBasedUID()
{
    return "ID" + generateCFUUID();
}

// Divides the UID's bits by a 32-bit divisor, sliding a window one bit at a time. A 38-byte UID
// has 304 bits and so 273 windows; input under 32 bits gives 0.
uint32_t BeaconSession::generateCFUUIDBasedUIDChecksum(const std::string& uid)
{
    BitString bits(uid);
    bool carry = false;
    uint32_t result = 0;
    for (size_t i = 0; i + 31 < bits.size(); ++i) {
        const uint32_t word = bits.word(i);
        // The carry is the bit that has just left the window on the left, worth 2^32. With it set
        // the difference cannot be negative, as the divisor is smaller than 2^32.
        const int64_t difference = static_cast<int64_t>(word) + (carry ? (int64_t { 1 } << 32) : 0) - kChecksumDivisor;
        // The last difference is returned even when negative, wrapped to 32 bits: a final window
        // of 0 gives 0x4D8CCA67. Stored checksums rely on this.
        result = static_cast<uint32_t>(difference);
        if (difference < 0) {
            carry = (word >> 31) != 0;
            continue;
        }
        if (carry) {
            // The subtraction used up the carried bit. A carry cannot exist at the first window,
            // so i - 1 is valid.
            bits.setBit(i - 1, false);
            carry = false;
        }
        carry = (result >> 31) != 0;
        bits.setWord(i, result);
    }
    return result;
}

std::string BeaconSession::getCFUUIDBasedUIDWithChecksum(const std::string& uid)
{
    return uid + fnd::format("%04X", generateCFUUIDBasedUIDChecksum(uid));
}

std::string BeaconSession::getCFUUIDBasedUIDAndStatus(int* status)
{
    std::string uid;
    int found = 1;
    // Reports 1 for no entry, 2 for a valid one, 3 for a failed check and 4 for a wrong length or
    // invalid UTF-8. Both results are reset first, so a repeated run keeps nothing from an earlier
    // one.
    auto decide = [&](fnd::Dictionary& items) {
        uid.clear();
        found = 1;
        if (auto stored = items.find(kSharedUIDType); stored != items.end()) {
            const fnd::Data& bytes = stored->second.asData();
            const std::string text(bytes.begin(), bytes.end());
            // This length counts UTF-16 units, the next one bytes. Text of 46 units with a
            // non-ASCII letter has more bytes, fails the second test and gets status 3.
            if (!fnd::isValidUtf8(text) || fnd::toUtf16(text).size() != kStoredLength) {
                found = 4;
            } else if (text.size() == kStoredLength
                && parseHex(std::string_view(text).substr(kUIDLength))
                    == generateCFUUIDBasedUIDChecksum(text.substr(0, kUIDLength))) {
                found = 2;
                uid = text.substr(0, kUIDLength);
                // A valid entry is left as it is; in the other cases a new UID overwrites it.
                return;
            } else {
                found = 3;
            }
        }
        uid = newLastingUID();
        items[kSharedUIDType] = fnd::Value::data(bytesOf(getCFUUIDBasedUIDWithChecksum(uid)));
    };
    std::shared_ptr<ui::NamedPasteboard> pasteboard
        = ui::NamedPasteboard::pasteboardWithName(kSharedPasteboardName, true);
    if (pasteboard) {
        pasteboard->setPersistent(true);
        // If decide ran but the result could not be kept, its UID is still returned for this call.
        if (!pasteboard->transaction(decide)) BeaconUtil::debugLog("Beacon: the shared UID could not be kept");
    }
    if (uid.empty()) { // no pasteboard at all: a UID for this run
        fnd::Dictionary none;
        // The empty dictionary leads to a new UID with status 1, and the entry written into it is
        // discarded.
        decide(none);
    }
    if (status) *status = found;
    return uid;
}

} // namespace lumentra
