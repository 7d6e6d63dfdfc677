#pragma once

// The layout of a page that is mostly one JSON editor: a header above, the editor taking the
// rest of the height, a footer below. Header and footer never grow past their cap and scroll
// inside it; in a window too short for the minimum layout the whole column scrolls. The same
// column widget serves both forms, so the editor keeps its focus, selection and scroll position
// when the form changes.

#include <QWidget>

#include "pages/shared/widgets/json_editor.h"
#include "pages/shared/widgets/json_editor_workspace_layout.h"

class QScrollArea;
class QVBoxLayout;

namespace tovik {

class JsonEditorWorkspace : public QWidget {
  Q_OBJECT

 public:
  // Takes ownership of the three parts.
  JsonEditorWorkspace(QWidget* editor, QWidget* header, QWidget* footer, QWidget* parent = nullptr);

  const JsonEditorWorkspaceLayout& currentLayout() const { return layout_; }
  QScrollArea* headerArea() const { return headerArea_; }
  QScrollArea* footerArea() const { return footerArea_; }
  QWidget* column() const { return column_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void relayout();

  QScrollArea* outer_ = nullptr;
  QWidget* column_ = nullptr;
  QVBoxLayout* columnLayout_ = nullptr;
  QScrollArea* headerArea_ = nullptr;
  QScrollArea* footerArea_ = nullptr;
  QWidget* header_ = nullptr;
  QWidget* footer_ = nullptr;
  JsonEditorWorkspaceLayout layout_;
};

// The JSON editor preset for one outbound.
class OutboundJsonEditor : public AppJsonEditor {
  Q_OBJECT

 public:
  OutboundJsonEditor(JsonEditingController* controller, std::optional<JsonDiagnostic> diagnostic,
                     QWidget* parent = nullptr);
};

}  // namespace tovik
