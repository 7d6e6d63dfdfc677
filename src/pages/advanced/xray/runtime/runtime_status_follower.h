#pragma once

// What the Xray pages follow of the running core: the coordinator's connection view, the core
// version (asked once) and the uptime, which ticks once a second only while the page showing it
// is visible and a connection is up.

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <string>

#include "service/connect/view/connection_view.h"

namespace tovik {

class ConnectionCoordinator;

class RuntimeStatusFollower : public QObject {
  Q_OBJECT

 public:
  using ReadVersion = std::function<QCoro::Task<std::string>()>;

  // readVersion: the core library's version text ("" when unknown).
  RuntimeStatusFollower(ConnectionCoordinator& coordinator, ReadVersion readVersion, QObject* parent = nullptr);

  const ConnectionView& view() const { return view_; }
  // "—" until known.
  const QString& version() const { return version_; }
  const QString& uptime() const { return uptime_; }
  // Whether the page that shows the uptime is visible now.
  void setVisible(bool visible);
  bool ticking() const { return timer_.isActive(); }

 signals:
  void changed();

 private:
  QCoro::Task<void> readVersion(ReadVersion read);
  void refreshUptime();
  void refreshTimer();

  ConnectionView view_;
  QString version_;
  QString uptime_;
  bool visible_ = false;
  QTimer timer_;
};

}  // namespace tovik
