#pragma once

// Receives "tovik:" link texts at any time from the start of the process on, parses them one
// after the other, keeps at most eight waiting, and hands them, one at a time and in arrival
// order, to the handlers the application shell attaches once its window exists. Every
// dispatched link first brings the window forward. Control links (connect, disconnect,
// toggle) run only while link control is allowed: checked when the link arrives (an allowed
// one arriving before the shell attached also suppresses connect-on-launch) and again when it
// is dispatched. Runs on the UI thread; must outlive the tasks it returns.

#include <QCoroTask>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "service/shared/command_serial_executor/command_serial_executor.h"
#include "service/shared/share/app_links/tovik_link.h"

namespace tovik {

// Supplied by the application shell.
struct TovikLinkHandlers {
  // add and importData: the payload text.
  std::function<QCoro::Task<void>(QString payload)> onPayload;
  // connect, disconnect and toggle.
  std::function<QCoro::Task<void>(TovikLinkKind kind)> onControl;
  // A short message for an invalid link or a refused control link.
  std::function<void(TovikLinkNotice notice)> onNotice;
};

class TovikLinkDispatcher {
 public:
  // Links queued plus links being parsed.
  static constexpr std::size_t kMaxWaiting = 8;

  struct Dependencies {
    // "app2.allowLinkControl"; a failed read counts as false.
    std::function<QCoro::Task<bool>()> readAllowLinkControl;
    std::function<QCoro::Task<void>()> showMainWindow;
    std::function<void()> suppressConnectOnAppLaunch;
  };

  explicit TovikLinkDispatcher(Dependencies dependencies);

  // Parses and queues the link; completes once it is parsed and, when it was queued, once the
  // dispatch run it started has ended. Links beyond the limit are dropped without notice.
  QCoro::Task<void> receive(QString text);
  // Stores the handlers and dispatches what waits; the task ends with that run.
  QCoro::Task<void> attach(TovikLinkHandlers handlers);
  // Forgets the handlers; queued links wait for the next attach.
  void detach() { handlers_.reset(); }
  // Completes once every link received so far has been parsed.
  QCoro::Task<void> received();

  std::size_t waiting() const { return queue_.size() + receiving_; }

 private:
  struct Entry {
    bool allowed = false;
    std::optional<TovikLink> link;  // nothing: an invalid link
  };

  QCoro::Task<bool> receiveStep(QString text);
  QCoro::Task<void> dispatchRun();
  QCoro::Task<void> dispatchEntry(const Entry& entry, const std::shared_ptr<TovikLinkHandlers>& handlers,
                                  bool& putBack);
  QCoro::Task<bool> allowed();

  Dependencies deps_;
  std::deque<Entry> queue_;
  std::size_t receiving_ = 0;
  std::shared_ptr<TovikLinkHandlers> handlers_;
  CommandSerialExecutor receiveChain_{QStringLiteral("the link receive chain")};
  CommandSerialExecutor dispatchChain_{QStringLiteral("the link dispatch chain")};
};

}  // namespace tovik
