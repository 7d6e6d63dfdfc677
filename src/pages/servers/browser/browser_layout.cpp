/*
 * Turns a window width into layout, bar actions and margin, with one shared test for narrow so
 * that they switch together: 720 is narrow, 721 to 900 split, 901 wide.
 */
#include "pages/servers/browser/browser_layout.h"

namespace tovik {

bool narrowWindow(int width) { return width <= kNarrowWindowWidth; }

BrowserLayout browserLayoutFor(int width) {
  if (narrowWindow(width)) return BrowserLayout::narrow;
  if (width <= kSplitWindowWidth) return BrowserLayout::split;
  return BrowserLayout::wide;
}

// In a narrow window `empty` changes nothing: both icons stay.
ServersBarActions serversBarActions(int width, bool empty) {
  const bool narrow = narrowWindow(width);
  ServersBarActions actions;
  actions.sourcesIcon = narrow;
  actions.newGroup = true;
  // A wide empty page leaves adding to the browser's empty state.
  actions.sourcesButton = !narrow && !empty;
  actions.addButton = !narrow && !empty;
  actions.addIcon = narrow;
  return actions;
}

int manualGroupsSideMargin(int width) { return narrowWindow(width) ? 16 : 28; }

}  // namespace tovik
