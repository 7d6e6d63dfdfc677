/*
 * Turns bursts of Qt events into single reports of a changed state. Both observers only take an
 * event as a hint, wait for the next turn of the event loop and then read the real state,
 * comparing it with the last one told. PageVisibility does so for one page being shown or hidden,
 * AppModalRouteObserver for dialog routes among the window's children.
 */
#include "pages/main/page_visibility.h"

#include <QChildEvent>
#include <QEvent>
#include <QTimer>

#include "pages/shared/dialog_route.h"

namespace tovik {

PageVisibility::PageVisibility(QWidget* page, std::function<void(bool)> onChanged)
    : QObject(page), page_(page), onChanged_(std::move(onChanged)) {
  page->installEventFilter(this);
  schedule();
}

PageVisibility::~PageVisibility() {
  // An empty last_ does not equal true, so a page that was never reported as seen goes silently.
  if (last_ == true && onChanged_) onChanged_(false);
}

bool PageVisibility::eventFilter(QObject* watched, QEvent* event) {
  if (watched == page_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) schedule();
  return QObject::eventFilter(watched, event);
}

void PageVisibility::schedule() {
  // Hide followed by Show in one turn queues one report; it reads visible again, equals last_, and
  // nothing is told.
  if (scheduled_) return;
  scheduled_ = true;
  QTimer::singleShot(0, this, &PageVisibility::report);
}

void PageVisibility::report() {
  scheduled_ = false;
  if (!page_) return;
  // A page is visible to Qt only while every stack above it shows it and the window is shown.
  const bool visible = page_->isVisible();
  // An empty optional equals neither true nor false, which lets the first report through whatever
  // its value.
  if (last_ == visible) return;
  last_ = visible;
  if (onChanged_) onChanged_(visible);
}

AppModalRouteObserver::AppModalRouteObserver(QWidget* window) : QObject(window), window_(window) {
  window->installEventFilter(this);
  last_ = hasPopupRoute();
}

bool AppModalRouteObserver::hasPopupRoute() const {
  if (!window_) return false;
  for (DialogRoute* route : DialogRoute::stackOf(window_)) {
    // A route counts while it is on screen or its result is still open, so one that is added but
    // not yet shown already counts.
    if (route->isVisible() || !route->result()->isDone()) return true;
  }
  return false;
}

bool AppModalRouteObserver::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildRemoved ||
                             event->type() == QEvent::ChildPolished)) {
    // Routes add and remove themselves as children of the window; look after the change lands.
    QTimer::singleShot(0, this, [this] {
      // Several child events may queue several checks; the first that sees a difference stores it,
      // and the rest find nothing new.
      const bool now = hasPopupRoute();
      if (now == last_) return;
      last_ = now;
      emit changed();
    });
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace tovik
