#pragma once

// How far the page that hosts a JSON editor scrolls to keep the editor's caret in view. All
// values are vertical positions in the scrolled content's coordinates.

namespace tovik {

struct JsonEditorRevealInput {
  int editorTop = 0;
  int editorHeight = 0;
  int caretTop = 0;     // top of the caret's line
  int lineHeight = 0;   // that line's height
  int viewportTop = 0;  // the current scroll position
  int viewportHeight = 0;
  int minimum = 0;  // the scroller's range
  int maximum = 0;
};

// The new scroll position. An editor no taller than the viewport is brought in by scrolling
// forward only as far as its bottom needs; a taller one scrolls just enough to show the caret's
// line (up when it lies above, down when it lies below). Clamped to the range.
int jsonEditorRevealPosition(const JsonEditorRevealInput& in);

}  // namespace tovik
