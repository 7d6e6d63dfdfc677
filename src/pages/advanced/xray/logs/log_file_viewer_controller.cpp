/*
 * Follows a growing log file by reading from the byte where the last read ended and publishing the
 * collected text as lines. Polls come from the constructor, the timer and connection changes;
 * reading_ lets one run at a time. generation_ is raised when a new connection starts or the page
 * closes, and a read that began under an older number is dropped. The buffer, the offset and the
 * truncated mark describe the same stretch of the file and must change together.
 */
#include "pages/advanced/xray/logs/log_file_viewer_controller.h"

#include <QFileInfo>

#include "core/async/launch.h"
#include "pages/advanced/xray/logs/log_file_window.h"
#include "service/connect/coordinator/connection_coordinator.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {

// The base class is initialized before the members, so the title is copied out of params before
// params is moved.
LogFileViewerController::LogFileViewerController(ConnectionCoordinator& coordinator, LogFileViewerParams params,
                                                 PageUi& ui, Dependencies dependencies)
    : PageCubit(LogFileViewerPageState{.title = params.title}, ui),
      coordinator_(coordinator),
      params_(std::move(params)),
      deps_(std::move(dependencies)) {
  if (!deps_.readLog) {
    deps_.readLog = [](QString path, std::int64_t limit, std::int64_t offset) {
      return RuntimeDiagnosticFiles::readLog(std::move(path), limit, offset);
    };
  }
  if (!deps_.exportLog) {
    deps_.exportLog = [](QString path, QString name) {
      return RuntimeDiagnosticFiles::exportLog(std::move(path), std::move(name));
    };
  }
  if (!deps_.startTimer) {
    deps_.startTimer = [this](QObject* owner, std::function<void()> tick) {
      // Remembered so that disposePageResources() can stop it; with a timer from the caller this
      // stays null.
      timer_ = new QTimer(owner);
      timer_->setInterval(kPollMilliseconds);
      connect(timer_, &QTimer::timeout, owner, std::move(tick));
      timer_->start();
    };
  }
  // Recorded before connecting, so that a connection already running when the page opens is not
  // taken for a new one.
  const ConnectionView& view = coordinator_.view();
  if (view.runtime) runtimeIdentity_ = view.runtime->identity();
  connected_ = view.phase == ConnectionPhase::connected;
  viewConnection_ = connect(&coordinator_, &ConnectionCoordinator::viewChanged, this,
                            [this](const ConnectionView& next) { connectionChanged(next); });
  poll();
  deps_.startTimer(this, [this] { poll(); });
}

void LogFileViewerController::setFollowTail(bool follow) {
  if (state().followTail == follow) return;
  update([follow](LogFileViewerPageState& s) { s.followTail = follow; });
}

// A tick during a read is simply dropped. Nothing is lost, since the next read continues from
// offset_.
void LogFileViewerController::poll() {
  if (reading_ || !isPageActive()) return;
  launch(this, QStringLiteral("Read log"), pollTask());
}

QCoro::Task<void> LogFileViewerController::pollTask() {
  reading_ = true;
  const int generation = generation_;
  // While no file is shown there is no position to continue from, and the offset -1 asks for the
  // tail.
  bool fresh = !state().fileExists;
  try {
    std::optional<LogWindow> read = co_await guard(deps_.readLog(params_.path, kReadLimit, fresh ? -1 : offset_));
    if (readIsCurrent(generation)) {
      bool current = true;
      // With offset_ at 5000, a size of 1200 means the file shrank and the offset lies past its
      // end.
      if (!fresh && read && (read->size < offset_ || read->size - offset_ > kReadLimit)) {
        // Truncated, replaced or grown past one read: start again from the tail.
        read = co_await guard(deps_.readLog(params_.path, kReadLimit, -1));
        // The second wait may also have outlived its generation, so the check is repeated before
        // anything is stored.
        current = readIsCurrent(generation);
        fresh = true;
      }
      if (current) {
        if (!read) {
          resetMissingFile();
        } else {
          bool showTruncated = false;
          if (fresh) {
            // A tail that starts past byte 0 probably begins in the middle of a line, so that
            // piece is dropped.
            truncated_ = read->offset > 0;
            buffer_ = truncated_ ? dropPartialFirstLine(read->data) : read->data;
          } else {
            buffer_.append(read->data);
            if (trimLogWindow(buffer_)) truncated_ = true;
            // Once shown, the truncated mark stays until a fresh read or a reset.
            showTruncated = state().truncated;
          }
          // Counted from the bytes received, not from the file's size or the trimmed buffer: a
          // read at 5000 that returns 300 bytes continues at 5300, and whatever was written
          // meanwhile comes with the next one.
          offset_ = read->offset + read->data.size();
          emitBuffer(truncated_ || showTruncated);
        }
      }
    }
  } catch (const CancelledError&) {
    co_return;  // the holder closed, and may be gone: touch nothing
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    if (readIsCurrent(generation)) {
      // Must come before the update, because it clears the failure that the update sets.
      resetMissingFile();
      update([failure](LogFileViewerPageState& s) { s.failure = failure; });
    }
  }
  // Cleared first, or poll() would return at once. The repeat covers a connection change during
  // the read, whose own poll() was dropped.
  reading_ = false;
  if (isPageActive() && generation_ != generation) poll();
}

void LogFileViewerController::resetMissingFile() {
  offset_ = 0;
  truncated_ = false;
  buffer_.clear();
  update([](LogFileViewerPageState& s) {
    s.lines.clear();
    s.fileExists = false;
    s.truncated = false;
    s.failure = nullptr;
  });
}

void LogFileViewerController::emitBuffer(bool truncated) {
  if (!isPageActive()) return;
  QStringList lines = splitLogLines(buffer_);
  update([&lines, truncated](LogFileViewerPageState& s) {
    s.lines = std::move(lines);
    s.fileExists = true;
    s.truncated = truncated;
    s.failure = nullptr;
  });
}

void LogFileViewerController::connectionChanged(const ConnectionView& view) {
  if (!isPageActive()) return;
  std::optional<std::string> identity;
  if (view.runtime) identity = view.runtime->identity();
  const bool connected = view.phase == ConnectionPhase::connected;
  const bool newIdentity = identity && identity != runtimeIdentity_;
  const bool becameConnected = connected && !connected_;
  connected_ = connected;
  // The last identity is kept while there is no runtime. A reconnect under the same identity is
  // then noticed by the change to connected instead.
  if (identity) runtimeIdentity_ = identity;
  if (!newIdentity && !becameConnected) return;
  ++generation_;
  // Clears fileExists before the poll, which makes that read start from the tail.
  resetMissingFile();
  poll();
}

QCoro::Task<void> LogFileViewerController::exportLog() {
  if (state().exporting || !state().fileExists) co_return;
  // Set before the dialog opens, so a second click cannot open another one. A declined dialog
  // reaches the last line and clears it.
  update([](LogFileViewerPageState& s) { s.exporting = true; });
  const AppLocalizations& texts = pageUi()->texts();
  const QString name = QFileInfo(params_.path).fileName();
  try {
    AppConfirmationDialog dialog{.title = texts.prototypeExport(),
                                 .subject = name,
                                 .message = texts.prototypeLocalLogNotice(),
                                 .cancelLabel = texts.prototypeCancel(),
                                 .confirmLabel = texts.prototypeExport()};
    const bool confirmed = co_await guard(pageUi()->confirm(std::move(dialog)));
    if (confirmed) co_await guard(deps_.exportLog(params_.path, name));
  } catch (const CancelledError&) {
    co_return;
  } catch (...) {
    const QString message = appFailureMessage(pageUi()->texts(), std::current_exception(),
                                              texts.actionResult(texts.prototypeExport(), texts.resultFailed()));
    update([&message](LogFileViewerPageState& s) {
      s.exportMessage = message;
      // Lets the page show the message again when the same failure repeats.
      ++s.exportMessageSerial;
    });
  }
  update([](LogFileViewerPageState& s) { s.exporting = false; });
}

QCoro::Task<void> LogFileViewerController::disposePageResources() {
  // Makes a read still under way stale, so its result is not stored.
  ++generation_;
  disconnect(viewConnection_);
  if (timer_) timer_->stop();
  co_return;
}

}  // namespace tovik
