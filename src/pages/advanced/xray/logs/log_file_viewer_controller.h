#pragma once

// The holder of the log viewer: it polls one core log once a second, reads only what was added
// since the last read, keeps at most the last mebibyte, and starts again from the end of the
// file when the file shrank, jumped ahead by more than one read, or a new connection started.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "pages/routes/declared_route_extras.h"
#include "pages/shared/page_cubit.h"
#include "service/advanced/xray/runtime/runtime_diagnostic_files.h"

namespace tovik {

class ConnectionCoordinator;
struct ConnectionView;

struct LogFileViewerPageState {
  QString title;
  QStringList lines;
  bool fileExists = false;
  bool followTail = true;
  bool truncated = false;
  bool exporting = false;
  std::exception_ptr failure;
  // The failure of the last export, shown in a message bar for four seconds.
  std::optional<QString> exportMessage;
  int exportMessageSerial = 0;
  PendingKeys pending;

  bool operator==(const LogFileViewerPageState&) const = default;
};

class LogFileViewerController : public PageCubit<LogFileViewerPageState> {
  Q_OBJECT

 public:
  using ReadLog =
      std::function<QCoro::Task<std::optional<LogWindow>>(QString path, std::int64_t limit, std::int64_t offset)>;
  // Starts the periodic poll: calls `tick` once a second until the holder goes.
  using StartTimer = std::function<void(QObject* owner, std::function<void()> tick)>;

  struct Dependencies {
    ReadLog readLog;  // default: the runtime files' reader
    std::function<QCoro::Task<bool>(QString path, QString name)> exportLog;
    StartTimer startTimer;  // default: a one-second QTimer
  };

  static constexpr std::int64_t kReadLimit = RuntimeDiagnosticFiles::kMaxLogRead;
  static constexpr int kPollMilliseconds = 1000;

  LogFileViewerController(ConnectionCoordinator& coordinator, LogFileViewerParams params, PageUi& ui,
                          Dependencies dependencies = {});

  const LogFileViewerParams& params() const { return params_; }
  void setFollowTail(bool follow);
  QCoro::Task<void> exportLog();
  // One poll now (the timer's tick); nothing while one runs.
  void poll();
  bool isReading() const { return reading_; }

 protected:
  QCoro::Task<void> disposePageResources() override;

 private:
  QCoro::Task<void> pollTask();
  bool readIsCurrent(int generation) const { return isPageActive() && generation_ == generation; }
  void resetMissingFile();
  void emitBuffer(bool truncated);
  void connectionChanged(const ConnectionView& view);

  ConnectionCoordinator& coordinator_;
  LogFileViewerParams params_;
  Dependencies deps_;
  QByteArray buffer_;
  std::int64_t offset_ = 0;
  bool truncated_ = false;
  bool reading_ = false;
  int generation_ = 0;
  std::optional<std::string> runtimeIdentity_;
  bool connected_ = false;
  QMetaObject::Connection viewConnection_;
  QTimer* timer_ = nullptr;
};

}  // namespace tovik
