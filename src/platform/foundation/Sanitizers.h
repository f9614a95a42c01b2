#pragma once
// Says whether this build carries AddressSanitizer, alike under every compiler: GCC defines __SANITIZE_ADDRESS__,
// clang 14 answers only through __has_feature.

#if defined(__SANITIZE_ADDRESS__)
#define LUMENTRA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMENTRA_ADDRESS_SANITIZER 1
#endif
#endif
