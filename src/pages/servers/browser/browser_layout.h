#pragma once

// The width rules of the server screens: which layout the browser takes, which actions the
// servers page's bar shows, and the side margins of the manual groups page.

namespace tovik {

// A window at most this wide is narrow (the width itself included).
inline constexpr int kNarrowWindowWidth = 720;
// Up to this width (included) the browser stacks the list above the active group.
inline constexpr int kSplitWindowWidth = 900;

bool narrowWindow(int width);

enum class BrowserLayout {
  narrow,  // one scrolling list; a group opens its own page
  split,   // the list above the active group
  wide,    // the list beside the active group
};

BrowserLayout browserLayoutFor(int width);

// The servers page's bar, left to right in this order.
struct ServersBarActions {
  bool sourcesIcon = false;    // "Updates and sources" as an icon
  bool newGroup = false;       // "New group"
  bool sourcesButton = false;  // "Updates and sources" as an outlined button
  bool addButton = false;      // "Add server", filled
  bool addIcon = false;        // "Add servers" as an icon
  bool operator==(const ServersBarActions&) const = default;
};

// empty: loaded, not failed, and no server rows and no manual groups.
ServersBarActions serversBarActions(int width, bool empty);

// The manual groups page's side margins.
int manualGroupsSideMargin(int width);

}  // namespace tovik
