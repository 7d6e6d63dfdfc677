#pragma once

// Qt's accessibility layer switched on inside the test process, as a screen reader's arrival
// switches it on under a desktop, with a reader that does on every update what the desktop's
// bridge and a screen reader do with it: take the object the update names and read it, its
// parents up to the window and its children a few levels down (names, descriptions, values,
// roles, states, places and actions). Nothing is pressed. Under the sanitizers a read of a
// freed widget or of an accessible object that outlived its widget ends the test with a report.

#include <QAccessible>
#include <QString>

namespace tovik::test {

class AccessibilityReader {
 public:
  AccessibilityReader();
  ~AccessibilityReader();
  AccessibilityReader(const AccessibilityReader&) = delete;
  AccessibilityReader& operator=(const AccessibilityReader&) = delete;

  // Updates read since the reader was made.
  static int updatesRead();
  // Reads one object as the bridge does: the object, its parents and its children to `depth`.
  static void read(QAccessibleInterface* object, int depth = 3);
};

// Whether the layer is on (it is while a reader lives).
bool accessibilityActive();

}  // namespace tovik::test
