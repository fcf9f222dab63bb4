// TALVORA_ADDRESS_SANITIZER is defined when the program is built with
// AddressSanitizer: g++ says so with __SANITIZE_ADDRESS__, clang with
// __has_feature(address_sanitizer).
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TALVORA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALVORA_ADDRESS_SANITIZER 1
#endif
#endif
