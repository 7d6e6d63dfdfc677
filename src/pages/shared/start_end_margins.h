#pragma once

// Qt's layouts take their margins as left and right in either direction, so a row with more room
// at its start than at its end sits shifted sideways in a right-to-left window. These margins are
// given as start and end, and follow the layout's widget when its direction changes.

class QLayout;

namespace tovik {

// layout: set on its widget already.
void setStartEndMargins(QLayout* layout, int start, int top, int end, int bottom);

}  // namespace tovik
