#pragma once

// The code editor plugin: the JSON editor's code view over QScintilla, which only this plugin
// links.

#include <QObject>

#include "core/plugins/interfaces/code_editor_plugin.h"

namespace tovik {

class CodeEditorPluginRoot : public QObject, public CodeEditorPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org.tovik.CodeEditorPlugin/1")
  Q_INTERFACES(tovik::CodeEditorPlugin)

 public:
  CodeEditor* createCodeEditor(QWidget* parent, CodeEditorEvents events) override;
};

}  // namespace tovik
