/*
 * Filters the events of a widget and its window and turns them into reports of one yes/no value.
 * An event does no more than schedule a check; the check runs from a zero timer and reads the
 * visibility as it is then, so a hide and show in one turn report nothing new.
 */
#include "pages/advanced/advanced_tab_visibility.h"

#include <QEvent>
#include <QTimer>

namespace tovik {

AdvancedTabVisibility::AdvancedTabVisibility(QWidget* child, std::function<void(bool)> report)
    : QObject(child), child_(child), report_(std::move(report)) {
  child->installEventFilter(this);
  watchWindow();
  schedule();
}

AdvancedTabVisibility::~AdvancedTabVisibility() {
  // last_ is empty until the first report, so a widget that was not reported visible gets no
  // closing false.
  if (last_.value_or(false) && report_) report_(false);
}

void AdvancedTabVisibility::watchWindow() {
  if (!child_) return;
  QWidget* window = child_->window();
  if (window == window_) return;
  if (window_) window_->removeEventFilter(this);
  window_ = window;
  if (window_ && window_ != child_) window_->installEventFilter(this);
}

bool AdvancedTabVisibility::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
    case QEvent::ParentChange:
      if (watched == child_) watchWindow();
      schedule();
      break;
    default: break;
  }
  return QObject::eventFilter(watched, event);
}

void AdvancedTabVisibility::schedule() {
  if (scheduled_) return;
  scheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    // Lowered before the check, so events set off by the report can schedule another one.
    scheduled_ = false;
    reportNow();
  });
}

void AdvancedTabVisibility::reportNow() {
  if (!child_) return;
  const bool visible = child_->isVisible() && window_ && window_->isVisible() && !window_->isMinimized();
  if (last_ == visible) return;
  last_ = visible;
  if (report_) report_(visible);
}

}  // namespace tovik
