#pragma once

// The layout rules of sections, rows and settings pages as plain functions.

#include <QString>
#include <optional>

#include "pages/theme/app_layout.h"

namespace tovik {

// A section shows its header for a title, a subtitle kept in the header, or an action.
bool sectionHeaderShows(const QString& title, const std::optional<QString>& subtitle, bool subtitleBelowCard,
                        bool hasAction);
// The action stands beside the header from 280 px times the text scale on, else below it.
bool sectionActionBeside(double headerWidth, double textScale);
// 56 compact, 48 wide, or the given minimum; a tappable row at least the platform tap size.
double settingRowMinHeight(std::optional<double> minHeight, double windowWidth, bool tappable,
                           TargetPlatform platform = currentTargetPlatform());
// The title's and the value's widths of the space between the row's leading and trailing parts
// (5 : 4 with a value, and 12 px between them).
std::pair<double, double> settingRowSplit(double space, bool hasValue);
// The select box's width: at most 48 % of the window, never below the platform tap size.
double settingSelectMaxWidth(double windowWidth, TargetPlatform platform = currentTargetPlatform());
// The settings page's save control: a labelled button from 600 px on when there is a label.
bool scaffoldSaveLabelled(double windowWidth, const std::optional<QString>& saveLabel);

}  // namespace tovik
