#pragma once

// The process-wide owner of the local API: loads and saves its settings, makes the token,
// opens and closes the listener, answers which port it keeps for itself, and steps aside while
// application data is cleared. Every load, start, settings change and token reset runs on one
// serial command queue; the server reads the cached settings at every request, so a change is
// seen by the next request at once. Lives on the UI thread.

#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/tools/json.h"
#include "service/advanced/local_api/local_api_server.h"
#include "service/advanced/local_api/local_api_settings.h"
#include "service/shared/command_serial_executor/command_serial_executor.h"

namespace tovik {

struct LocalApiAccess;

class LocalApiService {
 public:
  // Each member defaults to the application's real one.
  struct Dependencies {
    std::function<QCoro::Task<std::optional<Json>>()> readSettings;  // the protected preference
    std::function<QCoro::Task<void>(Json)> saveSettings;
    // The LAN proxy port while LAN proxy sharing is on, else nothing.
    std::function<QCoro::Task<std::optional<int>>()> lanProxyPort;
    std::function<QCoro::Task<Json>()> information;
    std::function<QCoro::Task<Json>(Json)> validate;
    std::function<QCoro::Task<Json>(Json)> compile;
    LocalApiServer::Limits limits;
  };

  // The process's one, installed by the owner of the process-wide services (src/main); a state
  // error before that. Services and pages receive it in their constructor instead.
  static LocalApiService& instance();
  static void setInstance(LocalApiService* service);
  // What connection preparation asks of this service; valid while it lives.
  LocalApiAccess access();

  explicit LocalApiService(Dependencies dependencies = {});
  LocalApiService(const LocalApiService&) = delete;
  LocalApiService& operator=(const LocalApiService&) = delete;

  // Fails with "Invalid local API settings" for a stored value that breaks the rules, and with
  // the queue's refusal while paused or stopped.
  QCoro::Task<LocalApiSettings> load();
  // The loaded port; else the cached one; else the default. Never fails.
  QCoro::Task<int> reservedPort();
  bool listening() const { return server_->listening(); }
  std::optional<int> port() const { return server_->port(); }
  const std::optional<std::string>& lastError() const { return lastError_; }

  // Listens when enabled; a failure lands in lastError(). Does nothing while paused.
  QCoro::Task<void> start();
  // Stops listening and refuses settings work until the next start.
  QCoro::Task<void> stop();
  QCoro::Task<LocalApiSettings> configure(bool enabled, int port);
  QCoro::Task<LocalApiSettings> resetToken();

  // Data clearing, in this order.
  QCoro::Task<void> pauseForDataClear();
  void clearAfterDataClear();
  void resumeAfterDataClear();

 private:
  QCoro::Task<LocalApiSettings> loadNow();
  QCoro::Task<void> startNow();
  QCoro::Task<LocalApiSettings> configureNow(bool enabled, int port);
  QCoro::Task<LocalApiSettings> resetTokenNow();
  void requireAvailable() const;
  bool ready() const;

  Dependencies deps_;
  CommandSerialExecutor queue_;
  std::unique_ptr<LocalApiServer> server_;
  std::optional<LocalApiSettings> cached_;
  bool paused_ = false;
  bool stopped_ = false;
  std::optional<std::string> lastError_;
};

}  // namespace tovik
