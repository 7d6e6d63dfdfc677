#pragma once

// The layout numbers of a page that is mostly one JSON editor: paddings and gaps that shrink in
// very short windows, caps that keep the header and footer from crowding out the editor, and
// the height below which the whole workspace scrolls.

namespace tovik {

struct JsonEditorWorkspaceLayout {
  double scale = 1;           // k
  double topPadding = 16;     // 16k
  double headerGap = 16;      // 16k, below the header
  double footerGap = 7;       // 7k, above the footer
  double bottomPadding = 12;  // 12k
  double layoutHeight = 0;    // E
  double partCap = 0;         // m: the most the header, and separately the footer, may take
  double sidePadding = 28;
  bool scrolls = false;  // the column gets height E inside a scroller

  bool operator==(const JsonEditorWorkspaceLayout&) const = default;

  // available: the most height the workspace is given (H); windowWidth: the window's width in
  // logical pixels. A height that is not a number counts as 0.
  static JsonEditorWorkspaceLayout compute(double available, double windowWidth);
};

}  // namespace tovik
