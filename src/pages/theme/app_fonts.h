#pragma once

// The application's own fonts, embedded as resources and registered with the font database at
// start: Geist, Geist Mono, the tabular-digit font and the flag-emoji font. Registering one costs
// the font library a read of every page of the font; Geist Mono, drawn only by the editors, the
// logs and the connection clock, is registered when the first of them asks for it, so a window
// that never shows one never holds it.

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

// Registers the monospace family before its first text is laid out: called by everything that
// gives a text the monospace family. Later calls cost a flag test.
void registerMonospaceFonts();

}  // namespace tovik
