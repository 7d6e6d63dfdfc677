#pragma once

// Code reads left to right in every language. A painter takes the application's direction, not
// its widget's, so a code component that draws its text runs with plain painters mirrors
// brackets and moves punctuation in a right-to-left application. This paints `area` through a
// painter set to left to right instead; the component's own painter takes over that painter's
// state. The component must draw straight to `area` (no buffer pictures of its own). Nothing
// changes while the application lays out left to right.

class QWidget;

namespace tovik {

// Installs the left-to-right painting on `area` (a code component's viewport); it lives as long
// as the widget.
void paintLeftToRight(QWidget& area);

}  // namespace tovik
