/*
 * Finds where typing can start on a page and puts the keyboard focus there. The search walks the
 * window's focus chain from the page and climbs from each candidate to the input it belongs to. An
 * event filter repeats the search at each Tab pressed on the page itself, so fields added or
 * enabled later are found.
 */
#include "pages/shared/page_focus.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "pages/shared/controls/select_button.h"

namespace tovik {

namespace {

bool isField(const QWidget* w) {
  if (const auto* line = qobject_cast<const QLineEdit*>(w)) return !line->isReadOnly();
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w)) return !plain->isReadOnly();
  if (const auto* rich = qobject_cast<const QTextEdit*>(w)) return !rich->isReadOnly();
  return qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w) ||
         qobject_cast<const SelectButton*>(w);
}

// The input a focused widget belongs to (the line edit of a spin box or an editable drop-down).
const QWidget* owningField(const QWidget* w, const QWidget* page) {
  // Stops below the page, so the page itself never counts as a field.
  for (const QWidget* at = w; at && at != page; at = at->parentWidget()) {
    if (isField(at)) return at;
  }
  return nullptr;
}

// Tab while the page itself holds the focus goes to the first field.
class PageStartTab : public QObject {
 public:
  explicit PageStartTab(QWidget* page) : QObject(page), page_(page) {
    setObjectName(QStringLiteral("page-start-tab"));
    page->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A key press that a child leaves unhandled reaches the page too; the focus check keeps those
    // out.
    if (watched == page_ && event->type() == QEvent::KeyPress && QApplication::focusWidget() == page_) {
      const auto* key = static_cast<QKeyEvent*>(event);
      // Shift+Tab normally arrives as Key_Backtab, so going backwards keeps its usual course.
      if (key->key() == Qt::Key_Tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        if (QWidget* field = firstPageField(page_)) {
          field->setFocus(Qt::TabFocusReason);
          // Consumed, or the page's own Tab handling would move the focus on again.
          return true;
        }
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QWidget* page_;
};

}  // namespace

QWidget* firstPageField(QWidget* page) {
  if (!page) return nullptr;
  QWidget* w = page;
  // The focus chain goes round the whole window; the page's own part of it is what counts.
  for (int guard = 0; guard < 100000; ++guard) {
    w = w->nextInFocusChain();
    if (!w || w == page) break;
    if (!page->isAncestorOf(w)) continue;
    if ((w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || w->focusProxy()) continue;
    // Visibility is asked relative to the page, so this also works before the page is shown.
    if (!w->isVisibleTo(page) || !w->isEnabled()) continue;
    if (const QWidget* field = owningField(w, page)) {
      if (field->isEnabled()) return w;
    }
  }
  return nullptr;
}

void focusPageStart(QWidget* page) {
  if (!page) return;
  // Repeated calls keep one filter; only direct children count, so a nested page's filter is not
  // taken for this one.
  if (!page->findChild<PageStartTab*>(QStringLiteral("page-start-tab"), Qt::FindDirectChildrenOnly))
    new PageStartTab(page);
  const QWidget* focused = QApplication::focusWidget();
  if (focused && page->isAncestorOf(focused) && owningField(focused, page)) return;
  if (QWidget* field = firstPageField(page)) {
    field->setFocus(Qt::OtherFocusReason);
  } else {
    page->setFocus(Qt::OtherFocusReason);
  }
}

}  // namespace tovik
