#pragma once

// The JSON editor's code component, for tests that drive it directly: they link the component's
// library themselves, while the editor makes its code view through the code editor plugin.

#include <QApplication>
#include <Qsci/qsciscintilla.h>

#include "pages/shared/widgets/json_editor.h"

namespace tovik::test {

inline QsciScintilla* codeOf(const AppJsonEditor& editor) { return qobject_cast<QsciScintilla*>(editor.codeEditor()); }

// Shows the editor as the active window with keyboard focus in its code view, as a user typing
// into it has it, and returns that view.
inline QsciScintilla* showFocused(AppJsonEditor& editor, int width, int height) {
  editor.resize(width, height);
  editor.show();
  QApplication::setActiveWindow(&editor);
  QsciScintilla* code = codeOf(editor);
  code->setFocus();
  return code;
}

}  // namespace tovik::test
