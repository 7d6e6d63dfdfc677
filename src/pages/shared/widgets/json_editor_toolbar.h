#pragma once

// The JSON editor's own selection toolbar, shown as the desktop context menu: Cut and Copy
// while text is selected, Paste while the clipboard holds text, Select all while not
// everything is selected. Select all keeps the menu open and rebuilds it in place, so that it
// then offers Cut and Copy.

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <vector>

namespace tovik {

class CodeEditor;

enum class JsonEditorToolbarItem { cut, copy, paste, selectAll };
enum class ClipboardStatus { unknown, pasteable, notPasteable };

// The items, in their order, for the editor's selection and the clipboard's status.
std::vector<JsonEditorToolbarItem> jsonEditorToolbarItems(bool selectionCollapsed, ClipboardStatus clipboard,
                                                          bool textEmpty, bool everythingSelected);

class AppJsonEditorToolbar : public QObject {
  Q_OBJECT

 public:
  // The code editor (null when there is none) lives as long as the toolbar.
  explicit AppJsonEditorToolbar(CodeEditor* code, QObject* parent = nullptr);
  ~AppJsonEditorToolbar() override;

  // Shows the toolbar as a context menu at the global position.
  void show(const QPoint& globalAnchor);
  // Removes the menu.
  void hide();

  ClipboardStatus clipboardStatus() const { return clipboard_; }
  // The menu while it shows, else null.
  QMenu* menu() const;
  // The items the menu offers now.
  std::vector<JsonEditorToolbarItem> items() const;

 private:
  void refreshClipboardStatus();
  void rebuild();
  void act(JsonEditorToolbarItem item);

  CodeEditor* code_;
  QPointer<QMenu> menu_;
  ClipboardStatus clipboard_ = ClipboardStatus::unknown;
};

}  // namespace tovik
