/*
 * Covers a window with a child widget that paints the barrier, takes presses and keys, and holds
 * the dialog's body. A caller pushes a route, gives it a body with setBody and waits on result().
 * A press on the barrier, Escape or a direct call leads to pop, which takes the route off the
 * window and completes that result. The window's child list is itself the stack, so no separate
 * list has to be kept in step.
 */
#include "pages/shared/dialog_route.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace tovik {

DialogRoute::DialogRoute(QWidget* window, Options options) : QWidget(window), options_(options) {
  setAttribute(Qt::WA_StyledBackground, false);
  setFocusPolicy(Qt::StrongFocus);
  setGeometry(window->rect());
  window->installEventFilter(this);
}

DialogRoute* DialogRoute::push(QWidget* context, Options options) {
  QWidget* window = context ? context->window() : nullptr;
  if (!window) return nullptr;
  auto* route = new DialogRoute(window, options);
  route->show();
  route->raise();
  route->setFocus(Qt::OtherFocusReason);
  // The new route has no body yet, so this only hides the bodies below it that ask for that;
  // setBody refreshes again once there is one.
  refreshStack(window);
  return route;
}

void DialogRoute::setBody(QWidget* body, Placer placer) {
  body_ = body;
  placer_ = std::move(placer);
  body->setParent(this);
  body->show();
  relayout();
  refreshStack(parentWidget());
}

void DialogRoute::relayout() {
  if (!parentWidget()) return;
  setGeometry(parentWidget()->rect());
  if (body_ && placer_) placer_(*body_, size());
}

// The window is read before setParent(nullptr), because parentWidget() is null afterwards. popped_
// is set first, so a second call returns and stackOf skips this route while the refresh brings
// back the body below. deleteLater lets a handler of this route that called pop, such as
// keyPressEvent, return before the object goes.
void DialogRoute::pop(std::optional<QVariant> value) {
  if (popped_) return;
  popped_ = true;
  QWidget* window = parentWidget();
  hide();
  setParent(nullptr);
  if (window) window->removeEventFilter(this);
  refreshStack(window);
  result_->complete(std::move(value));
  deleteLater();
}

DialogRoute* DialogRoute::of(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (auto* route = qobject_cast<DialogRoute*>(const_cast<QWidget*>(w))) return route;
  }
  return nullptr;
}

// raise() moves a widget to the end of its parent's child list, so the list's order is the
// stacking order and the last route is the top-most.
QList<DialogRoute*> DialogRoute::stackOf(const QWidget* window) {
  QList<DialogRoute*> routes;
  if (!window) return routes;
  for (QObject* child : window->children()) {
    auto* route = qobject_cast<DialogRoute*>(child);
    if (route && !route->popped_) routes.append(route);
  }
  return routes;
}

bool DialogRoute::isCurrent() const {
  const auto stack = stackOf(parentWidget());
  return !stack.isEmpty() && stack.back() == this;
}

void DialogRoute::refreshStack(const QWidget* window) {
  const auto stack = stackOf(window);
  for (DialogRoute* route : stack) {
    if (route->body_ && route->options_.hideWhenCovered) route->body_->setVisible(route == stack.back());
  }
}

void DialogRoute::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), options_.barrier);
}

void DialogRoute::mousePressEvent(QMouseEvent* event) {
  event->accept();
  const bool onBody = body_ && body_->isVisible() && body_->geometry().contains(event->position().toPoint());
  if (!onBody && options_.barrierDismissible) pop();
}

void DialogRoute::keyPressEvent(QKeyEvent* event) {
  // The system back action closes the dialog without an answer.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    pop();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool DialogRoute::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) relayout();
  return QWidget::eventFilter(watched, event);
}

}  // namespace tovik
