#pragma once

// Whether the program tunes and trims the C library's heap (glibc only). Not in a build with
// AddressSanitizer: the sanitizer's allocator serves every allocation, so a trim would only walk
// the C library's own arenas, which it keeps for its internal use; trimming them from a worker
// crashed test runs, in the trim itself and in the library's arena check when a thread ended.

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define TOVIK_SANITIZED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOVIK_SANITIZED_HEAP 1
#endif
#endif

#if defined(__GLIBC__) && !defined(TOVIK_SANITIZED_HEAP)
#define TOVIK_TUNES_GLIBC_HEAP 1
#else
#define TOVIK_TUNES_GLIBC_HEAP 0
#endif
