#pragma once

// The JSON editor's code component, for tests that drive it directly: they link the component's
// library themselves, while the editor makes its code view through the code editor plugin.

#include <Qsci/qsciscintilla.h>

#include "pages/shared/widgets/json_editor.h"

namespace tovik::test {

inline QsciScintilla* codeOf(const AppJsonEditor& editor) { return qobject_cast<QsciScintilla*>(editor.codeEditor()); }

}  // namespace tovik::test
