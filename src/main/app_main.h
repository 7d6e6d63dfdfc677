#pragma once

// The application library keeps its symbols to itself: only the entry point is seen by the
// runner that loads it.
#if defined(__GNUC__) || defined(__clang__)
#define TOVIK_APP_EXPORT __attribute__((visibility("default")))
#else
#define TOVIK_APP_EXPORT
#endif

namespace tovik {

// Entry point of the application: the runner passes its command line here.
TOVIK_APP_EXPORT int runApplication(int argc, char** argv);

}  // namespace tovik
