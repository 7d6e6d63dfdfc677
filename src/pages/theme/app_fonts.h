#pragma once

// The application's own fonts, embedded as resources and registered with the font database at
// start: Geist, Geist Mono, the tabular-digit font and the flag-emoji font. Registering one costs
// the font library a read of its tables; Geist Mono, drawn only by the editors, the logs and the
// connection clock, is registered right after the window's first frame instead of before it.

#include <QStringList>

namespace tovik {

struct AppFontsReport {
  QStringList families;  // every family that was registered
  QStringList failed;    // resource files that could not be registered
};

// Registers the embedded fonts the window's first frame draws with, once; the report so far.
const AppFontsReport& registerFirstFrameFonts();

// Registers every embedded font not registered yet; later calls register nothing. The report of
// every font (the same object each call).
const AppFontsReport& registerAppFonts();

}  // namespace tovik
