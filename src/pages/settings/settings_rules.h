#pragma once

// The size and layout rules of the settings pages as plain functions, so that they can be
// checked against their thresholds without a window.

#include <QDateTime>
#include <QMargins>
#include <QString>
#include <optional>

#include "service/shared/event_bus/language_code.h"

namespace tovik {

class AppLocalizations;

// A window at most 720 logical pixels wide uses the compact layout.
bool settingsCompactLayout(double windowWidth);

// The sections stand in two columns only when the window is wider than 900 pixels.
bool settingsTwoColumns(double windowWidth);

// The page body's padding: 14 at the sides in the compact layout, 28 otherwise; 20 above, 36 below.
QMargins settingsContentPadding(double windowWidth);

// The theme choices' icon size, icon gap and horizontal padding for the layout.
struct ThemeOptionMetrics {
  int iconSize;
  int iconGap;
  int horizontalPadding;
};
ThemeOptionMetrics themeOptionMetrics(double windowWidth);

// The three theme choices stand side by side unless the width is smaller than three times
// what the widest of them needs (label, icon, gap and padding on both sides).
bool themeOptionsSideBySide(double availableWidth, int widestLabelWidth, double windowWidth);

// What the connect-button size slider shows and stores for a raw slider position: the
// rounded position snapped to 25..150 in steps of 25.
int connectButtonSliderValue(double position);

// The native name of a language choice; "Follow system" in the current language for system.
QString languageNativeLabel(const AppLocalizations& texts, LanguageCode code);

// The direction a language's native name is written in: Persian right to left, the system
// choice in the surrounding direction (none), the others left to right.
std::optional<Qt::LayoutDirection> languageNameDirection(LanguageCode code);

// A backup time in local time: numeric year-month-day and 24-hour hours and minutes, kept left
// to right inside a right-to-left sentence (so that the date's parts never swap places).
QString backupTimeText(const QDateTime& time);

}  // namespace tovik
