#pragma once
// Universally unique identifiers (RFC 4122, version 4: random).
#include <array>
#include <cstdint>
#include <string>

namespace lumentra::fnd {

class UUID {
public:
    // A fresh random identifier from the system's random source.
    static UUID random();

    const std::array<uint8_t, 16>& bytes() const { return m_bytes; }
    // The canonical text in upper case: "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
    std::string uuidString() const;

private:
    std::array<uint8_t, 16> m_bytes {};
};

} // namespace lumentra::fnd
