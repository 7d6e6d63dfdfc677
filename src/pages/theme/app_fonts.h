#pragma once

// The application's own fonts, embedded as resources and registered with the font database at
// start: Geist, Geist Mono and the flag-emoji font.

#include <QStringList>

namespace tovik {

struct AppFontsReport {
  QStringList families;  // every family that was registered
  QStringList failed;    // resource files that could not be registered
};

// Registers every embedded font once; later calls return the first report.
const AppFontsReport& registerAppFonts();

}  // namespace tovik
