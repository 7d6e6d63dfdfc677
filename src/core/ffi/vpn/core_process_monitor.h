#pragma once

// Watches the running core processes and reports connected or disconnected when one of them
// ends on its own. Process queries and exit watches run asynchronously; query tokens and a
// generation make every late result harmless once a command has overtaken it. Lives on the UI
// thread.

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/bridge/native/bridge_enums.h"
#include "core/interfaces/core_process_backend.h"

namespace tovik {

class CoreProcessMonitor : public QObject {
  Q_OBJECT

 public:
  struct Operations {
    std::function<bool()> canReport;
    std::function<QCoro::Task<CorePids>()> findPids;
    std::function<std::shared_ptr<DesktopCoreExitWatch>(CorePid)> watchExit;
    std::function<void(VpnStatus)> reportStatus;
    std::function<void(std::exception_ptr)> reportError;
  };

  explicit CoreProcessMonitor(Operations operations, QObject* parent = nullptr);
  ~CoreProcessMonitor() override;

  // Starts observing and watches the cores that run now; a failed first query (not overtaken)
  // returns the monitor to idle and is passed on.
  QCoro::Task<void> observe();
  // Queries the running cores; while observing and not overtaken, the watches follow the result.
  QCoro::Task<CorePids> readPids();
  // Makes every query in flight stale; returns the previous token.
  std::int64_t invalidateQueries();
  // Cancels and drops every watch and makes pending reports stale.
  void clearWatches();
  void dispose();

  bool observing() const { return observing_; }
  std::vector<CorePid> watchedPids() const;

 private:
  struct Watch {
    std::shared_ptr<DesktopCoreExitWatch> watch;
    std::int64_t generation = 0;
    std::optional<std::int64_t> queryToken;
  };

  void syncWatches(const CorePids& ids);
  void watch(CorePid id);
  bool holds(CorePid id, const std::shared_ptr<Watch>& entry) const;
  void remove(CorePid id);
  bool isCurrent(const Watch& entry) const;
  QCoro::Task<void> handleExit(CorePid id, std::shared_ptr<Watch> entry, bool exited);
  void handleError(CorePid id, const std::shared_ptr<Watch>& entry, std::exception_ptr error);

  Operations ops_;
  std::vector<std::pair<CorePid, std::shared_ptr<Watch>>> watches_;  // insertion order
  std::int64_t generation_ = 0;
  std::int64_t queryToken_ = 0;
  bool observing_ = false;
};

}  // namespace tovik
