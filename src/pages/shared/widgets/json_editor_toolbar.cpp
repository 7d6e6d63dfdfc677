/*
 * Builds a context menu from the code editor's selection and the clipboard, and carries the chosen
 * item out on the editor. show() reads the clipboard, creates the menu and has rebuild() fill it;
 * a triggered item goes to act(), which closes the menu before it edits, except for Select All,
 * which refills the open menu. The guarded pointer menu_ ties these together: it empties when the
 * menu is deleted, which also happens after the user closes it, so hide() and rebuild() can be
 * called with no menu.
 */
#include "pages/shared/widgets/json_editor_toolbar.h"

#include "core/plugins/interfaces/code_editor_plugin.h"
#include "pages/shared/kit_text.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>

namespace tovik {

namespace {

// A menu whose Select all acts without closing it.
class StayOpenMenu : public QMenu {
 public:
  using QMenu::QMenu;
  QAction* stayOpen = nullptr;

 protected:
  // Triggers the action without passing the release on, because QMenu's own handler would close
  // the menu first.
  void mouseReleaseEvent(QMouseEvent* event) override {
    QAction* action = actionAt(event->position().toPoint());
    if (action && action == stayOpen && action->isEnabled()) {
      action->trigger();
      event->accept();
      return;
    }
    QMenu::mouseReleaseEvent(event);
  }
  void keyPressEvent(QKeyEvent* event) override {
    const bool activate =
        event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    // With no active action and no Select All in the menu both pointers are null and would compare
    // equal, so activeAction() is tested first.
    if (activate && activeAction() && activeAction() == stayOpen) {
      stayOpen->trigger();
      event->accept();
      return;
    }
    QMenu::keyPressEvent(event);
  }
};

// The platform's own labels (Qt's text-editing catalogue), not texts of the application.
QString standardLabel(JsonEditorToolbarItem item) {
  switch (item) {
    case JsonEditorToolbarItem::cut: return QCoreApplication::translate("QWidgetTextControl", "Cu&t");
    case JsonEditorToolbarItem::copy: return QCoreApplication::translate("QWidgetTextControl", "&Copy");
    case JsonEditorToolbarItem::paste: return QCoreApplication::translate("QWidgetTextControl", "&Paste");
    case JsonEditorToolbarItem::selectAll: return QCoreApplication::translate("QWidgetTextControl", "Select All");
  }
  return {};
}

QKeySequence standardKeys(JsonEditorToolbarItem item) {
  switch (item) {
    case JsonEditorToolbarItem::cut: return QKeySequence::Cut;
    case JsonEditorToolbarItem::copy: return QKeySequence::Copy;
    case JsonEditorToolbarItem::paste: return QKeySequence::Paste;
    case JsonEditorToolbarItem::selectAll: return QKeySequence::SelectAll;
  }
  return {};
}

}  // namespace

// A clipboard of unknown status offers no Paste. An empty text with nothing to paste gives an
// empty list, for which show() opens no menu.
std::vector<JsonEditorToolbarItem> jsonEditorToolbarItems(bool selectionCollapsed, ClipboardStatus clipboard,
                                                          bool textEmpty, bool everythingSelected) {
  std::vector<JsonEditorToolbarItem> items;
  if (!selectionCollapsed) {
    items.push_back(JsonEditorToolbarItem::cut);
    items.push_back(JsonEditorToolbarItem::copy);
  }
  if (clipboard == ClipboardStatus::pasteable) items.push_back(JsonEditorToolbarItem::paste);
  if (!textEmpty && !everythingSelected) items.push_back(JsonEditorToolbarItem::selectAll);
  return items;
}

AppJsonEditorToolbar::AppJsonEditorToolbar(CodeEditor* code, QObject* parent) : QObject(parent), code_(code) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) {
    connect(clipboard, &QClipboard::dataChanged, this, [this] {
      const ClipboardStatus before = clipboard_;
      refreshClipboardStatus();
      // Replacing one copied text by another leaves the status as it was, so an open menu is
      // refilled only when Paste has to appear or go.
      if (menu_ && clipboard_ != before) rebuild();
    });
  }
}

AppJsonEditorToolbar::~AppJsonEditorToolbar() { hide(); }

// A closed menu exists until its deferred deletion runs, hence the visibility test.
QMenu* AppJsonEditorToolbar::menu() const { return menu_ && menu_->isVisible() ? menu_.data() : nullptr; }

void AppJsonEditorToolbar::refreshClipboardStatus() {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  const QMimeData* data = clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
  clipboard_ =
      data && data->hasText() && !data->text().isEmpty() ? ClipboardStatus::pasteable : ClipboardStatus::notPasteable;
}

std::vector<JsonEditorToolbarItem> AppJsonEditorToolbar::items() const {
  if (!code_) return {};
  const long anchor = code_->anchor();
  const long caret = code_->caret();
  const long length = code_->textLength();
  // The caret stands before the anchor in a backward selection: with length 10, anchor 10 and
  // caret 0, everything is selected.
  const bool everything = std::min(anchor, caret) == 0 && std::max(anchor, caret) == length;
  return jsonEditorToolbarItems(anchor == caret, clipboard_, length == 0, everything);
}

void AppJsonEditorToolbar::show(const QPoint& globalAnchor) {
  hide();
  if (!code_) return;
  refreshClipboardStatus();
  auto* menu = new StayOpenMenu(code_->widget());
  menu->setObjectName(QStringLiteral("json-editor-toolbar"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu_ = menu;
  rebuild();
  if (menu_->actions().isEmpty()) {
    hide();
    return;
  }
  // A click outside the menu closes it, as every popup does.
  menu_->popup(globalAnchor);
}

void AppJsonEditorToolbar::hide() {
  if (!menu_) return;
  QMenu* menu = menu_;
  // Emptied before close(), so that whatever closing sets off already finds no menu.
  menu_.clear();
  menu->close();
  // Deletion is deferred because act() calls hide() while an action owned by this menu is still
  // emitting its signal.
  menu->deleteLater();
}

void AppJsonEditorToolbar::rebuild() {
  // The cast holds because show() is the one place that sets menu_, always to a StayOpenMenu.
  auto* menu = static_cast<StayOpenMenu*>(menu_.data());
  if (!menu) return;
  menu->clear();
  // clear() deletes the menu's actions, so the old pointer would dangle if the new items lack
  // Select All.
  menu->stayOpen = nullptr;
  for (JsonEditorToolbarItem item : items()) {
    QAction* action = menu->addAction(QString());
    setKitText(action, standardLabel(item));
    action->setShortcut(standardKeys(item));
    action->setShortcutVisibleInContextMenu(true);
    action->setData(int(item));
    if (item == JsonEditorToolbarItem::selectAll) menu->stayOpen = action;
    connect(action, &QAction::triggered, this, [this, item] { act(item); });
  }
  // The menu may be open already, and its item count changes after Select All.
  menu->adjustSize();
}

void AppJsonEditorToolbar::act(JsonEditorToolbarItem item) {
  if (!code_) return;
  if (item == JsonEditorToolbarItem::selectAll) {
    code_->selectAll();
    // Rebuilt once the triggering action has finished (the rebuild deletes it).
    QMetaObject::invokeMethod(this, &AppJsonEditorToolbar::rebuild, Qt::QueuedConnection);
    return;
  }
  hide();
  switch (item) {
    case JsonEditorToolbarItem::cut: code_->cut(); break;
    case JsonEditorToolbarItem::copy: code_->copy(); break;
    case JsonEditorToolbarItem::paste: code_->paste(); break;
    case JsonEditorToolbarItem::selectAll: break;
  }
}

}  // namespace tovik
