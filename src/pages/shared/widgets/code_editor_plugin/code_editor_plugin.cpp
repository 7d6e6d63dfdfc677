/*
 * Hands the host a new JSON code view through the plugin interface, passing its callbacks along.
 */
#include "pages/shared/widgets/code_editor_plugin/code_editor_plugin.h"

#include "pages/shared/widgets/code_editor_plugin/code_editor_view.h"

namespace tovik {

CodeEditor* CodeEditorPluginRoot::createCodeEditor(QWidget* parent, CodeEditorEvents events) {
  return new CodeEditorView(parent, std::move(events));
}

}  // namespace tovik
