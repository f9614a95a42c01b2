#pragma once
// The analytics session's description of the device: its model and four identifiers (a phone id, two digests of the
// network hardware address, and a UID that every application carrying the SDK shares through a persistent named
// pasteboard).
#include <cstdint>
#include <string>

#include "foundation/Value.h"

namespace lumentra {

class BeaconSession {
public:
    // The pasteboard every application with the SDK shares, and the type its UID is kept under.
    static constexpr const char* kSharedPasteboardName = "org.lumentra.beacon";
    static constexpr const char* kSharedUIDType = "org.lumentra.beacon.uid";

    // The machine's model ("hw.machine").
    static std::string devicePlatform();
    // Memory in MiB, read in 64 bits.
    static int64_t deviceMemory();
    // The processor's clock rate in hertz; 0 where the system does not tell it.
    static int64_t deviceCPUFrequency();

    // "IPHONE" and the device's unique identifier for this application (40 hexadecimal digits).
    static std::string phoneID();
    // SHA-1 of the phone id's UTF-8 bytes.
    static fnd::Data beaconID();
    static fnd::Data hashData(const fnd::Data& data);
    static std::string hashDataToHexString(const fnd::Data& bytes);
    // The hardware address of the network link standing for "en0" (the first Ethernet-type one): at most six
    // bytes, each as two upper-case hexadecimal digits, joined by ":"; "" without one.
    static std::string macAddressText();
    // SHA-1 of "IPHONE" + the MAC text + the device platform.
    static fnd::Data getMACBasedUID();
    // SHA-1 of the MAC text.
    static fnd::Data getMACUID();

    // A new UUID in its 36-character upper-case text form.
    static std::string generateCFUUID();
    // "ID" and a new UUID (38 characters).
    static std::string generateCFUUIDBasedUID();
    // The 32-bit checksum of a UID's UTF-8 bytes: a bit-serial reduction by 0xB2733599.
    static uint32_t generateCFUUIDBasedUIDChecksum(const std::string& uid);
    // The UID followed by its checksum in upper-case hexadecimal, at least four digits.
    static std::string getCFUUIDBasedUIDWithChecksum(const std::string& uid);
    // The shared UID, and through `status` how it was found: 1 nothing was stored, 2 the stored one was valid,
    // 3 its checksum did not match, 4 it did not have 46 characters. For 1, 3 and 4 a new UID is stored in its
    // place, drawn until its checksum prints eight digits so that it stays valid. The read, the check and the write
    // hold the pasteboard's lock, so that applications starting together keep one UID. Any thread.
    static std::string getCFUUIDBasedUIDAndStatus(int* status);
};

} // namespace lumentra
