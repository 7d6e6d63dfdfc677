#pragma once

// CodeTextChanges: tells when a code editor's text changes, at a cost that does not grow with
// the document.
//
// The code component tells the accessibility layer of each insertion and deletion, and of the
// caret at each update of its view; each of these counts the characters from the start of the
// document. On a document of several megabytes that is a frame's time or more per keystroke,
// spent even when nothing listens. So while no assistive technology is active:
// - the component is told to leave out its reports after a change, and a change is noticed
//   from the report it sends just before one; `changed` follows from the event loop, once the
//   text holds the change;
// - the editor's accessible is a plain widget's, which counts nothing.
// While an assistive technology is active the component reports and counts as usual, and
// `changed` follows each change at once.

#include <QAccessible>
#include <QObject>
#include <QPointer>

#include "core/plugins/interfaces/code_editor_plugin.h"

class QsciScintilla;

namespace tovik {

class CodeTextChanges : public QObject, public QAccessible::ActivationObserver {
  Q_OBJECT

 public:
  explicit CodeTextChanges(QsciScintilla* code);
  ~CodeTextChanges() override;

  // Whether the component's own reports are left out (no assistive technology).
  bool quiet() const { return quiet_; }
  // Told by the accessibility layer when an assistive technology comes or goes.
  void accessibilityActiveChanged(bool active) override;

 signals:
  // The text is about to change (the quiet way: `edit` says how, and the text does not hold it
  // yet) or has just changed (`edit` is not known): sent at once, inside the change.
  void changing(const tovik::CodeTextEdit& edit);
  // The text holds the change. Several changes in one pass of the event loop give one signal.
  void changed();

 private:
  void setQuiet(bool quiet);
  void announce();

  QPointer<QsciScintilla> code_;
  bool quiet_ = false;
  bool announcing_ = false;
};

}  // namespace tovik
