#pragma once

// The gate in front of the log viewer: it asks the native side once whether this is the
// system-extension edition, whose logs cannot be read, and shows the viewer only when it is not.

#include <QCoroTask>
#include <QPointer>
#include <functional>

#include "pages/routes/app_route_list.h"
#include "pages/main/simple_page.h"

namespace tovik {

class LogRouteGate : public QWidget {
  Q_OBJECT

 public:
  using Query = std::function<QCoro::Task<bool>()>;

  // `query` answers whether the system-extension edition runs; without one it does not.
  explicit LogRouteGate(RouteState state, Query query = {}, QWidget* parent = nullptr);

  // Asks again (the retry button after a failed query).
  void ask();

  // The viewer once the answer was no; null before.
  QWidget* viewer() const { return viewer_; }

 private:
  QCoro::Task<void> askTask(int generation);
  void showContent(QWidget* content);
  void showPending();
  void showMessage(const QString& message, bool retry);

  RouteState state_;
  Query query_;
  QPointer<QWidget> content_;
  QPointer<QWidget> viewer_;
  int generation_ = 0;
};

}  // namespace tovik
