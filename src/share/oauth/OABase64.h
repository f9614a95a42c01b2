#pragma once
// Base64 (RFC 4648 alphabet, "=" filling the last group) with a carriage return and line feed after every 72
// characters written, the line length of the mail encoders this signature code grew beside.
#include <cstddef>
#include <cstdint>
#include <string>

namespace lumentra {

// The characters `length` bytes take: 4 for each group of three bytes (a last partial group counting whole), and
// 2 for each full line of 72.
size_t OABase64EncodedLength(size_t length);
// Writes the encoding of `length` bytes at `bytes` into `output`, whose room `*outputLength` gives, and stores the
// length written there. When the room is too small, writes nothing and answers false.
bool OABase64Encode(const uint8_t* bytes, size_t length, char* output, size_t* outputLength);
std::string OABase64EncodedString(const uint8_t* bytes, size_t length);

} // namespace lumentra
