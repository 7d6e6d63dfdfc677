/*
 * Keeps the local API's settings in a cache and makes the listener follow them. Public commands go
 * through the serial queue to the private methods ending in Now, which read, save and cache
 * settings and attach or close listeners. The server calls back for the token and readiness on
 * each request, so replacing the cache is enough to change its answers. The paused and stopped
 * flags take effect at once, even while a queued command is suspended.
 */
#include "service/advanced/local_api/local_api_service.h"

#include "core/constants/app_identity.h"
#include "core/constants/platform.h"
#include "core/errors/errors.h"
#include "core/errors/failure_details.h"
#include "core/ffi/app_host_api.h"
#include "core/preferences/preferences_key.h"
#include "service/advanced/local_api/local_api_configuration.h"
#include "service/connect/coordinator/connection_coordinator.h"
#include "service/connect/coordinator/local_api_access.h"

namespace tovik {

namespace {
LocalApiService* installedLocalApiService = nullptr;  // owned by the composition root
}  // namespace

LocalApiService& LocalApiService::instance() {
  if (installedLocalApiService == nullptr) throw StateError("The local API service is not set up");
  return *installedLocalApiService;
}

// Passing null uninstalls the service, after which instance() throws again.
void LocalApiService::setInstance(LocalApiService* service) { installedLocalApiService = service; }

LocalApiAccess LocalApiService::access() {
  LocalApiAccess access;
  access.reservedPort = [this] { return reservedPort(); };
  access.listening = [this] { return listening(); };
  access.loadEnabled = [this]() -> QCoro::Task<bool> {
    const LocalApiSettings settings = co_await load();
    co_return settings.enabled;
  };
  return access;
}

// Fills in only the members the caller left empty. The defaults look up the other process-wide
// services when called, not here, so those need not exist yet at construction.
LocalApiService::LocalApiService(Dependencies dependencies) : deps_(std::move(dependencies)) {
  if (!deps_.readSettings) deps_.readSettings = [] { return PreferencesKey::instance().readLocalApi(); };
  if (!deps_.saveSettings) {
    deps_.saveSettings = [](Json settings) { return PreferencesKey::instance().saveLocalApi(std::move(settings)); };
  }
  if (!deps_.lanProxyPort) {
    deps_.lanProxyPort = []() -> QCoro::Task<std::optional<int>> {
      const ConnectionConfiguration configuration = co_await ConnectionCoordinator::instance().configuration();
      std::optional<int> port;
      if (configuration.policy.lanProxyEnabled()) port = configuration.policy.lanProxyPort();
      co_return port;
    };
  }
  if (!deps_.information) {
    deps_.information = []() -> QCoro::Task<Json> {
      const std::string coreVersion = co_await AppHostApi::instance().xrayVersion();
      co_return Json::object({{"appVersion", appVersion().toStdString()},
                              {"coreVersion", coreVersion},
                              {"platform", kPlatformWord},
                              {"supportedKinds", {"outbound", "routing", "advanced-routing", "raw"}}});
    };
  }
  if (!deps_.validate) {
    // The closure owns the validator, which therefore lives as long as any copy of the function;
    // compile gets a separate object.
    auto validator = std::make_shared<LocalApiConfiguration>();
    deps_.validate = [validator](Json request) { return validator->validate(std::move(request)); };
  }
  if (!deps_.compile) {
    auto compiler = std::make_shared<LocalApiConfiguration>();
    deps_.compile = [compiler](Json request) { return compiler->compile(std::move(request)); };
  }

  LocalApiServer::Functions functions;
  // Before the settings are loaded the token is empty, which the server treats as matching
  // nothing.
  functions.token = [this] { return cached_ ? cached_->token : std::string(); };
  functions.ready = [this] { return ready(); };
  functions.information = deps_.information;
  functions.validate = deps_.validate;
  functions.compile = deps_.compile;
  server_ = std::make_unique<LocalApiServer>(std::move(functions), deps_.limits);
}

bool LocalApiService::ready() const { return !paused_ && !stopped_ && cached_ && cached_->enabled; }

void LocalApiService::requireAvailable() const {
  if (paused_ || stopped_) throw StateError("Local API settings are unavailable");
}

// Must run inside a queued command. Commands call this rather than load(), which would queue
// behind the very command waiting for it.
QCoro::Task<LocalApiSettings> LocalApiService::loadNow() {
  if (cached_) {
    LocalApiSettings settings = *cached_;
    co_return settings;
  }
  const std::optional<Json> stored = co_await deps_.readSettings();
  // Nothing stored means default settings. If fromJson throws, the cache stays empty and the next
  // load reads the store again.
  LocalApiSettings settings = stored ? LocalApiSettings::fromJson(*stored) : LocalApiSettings{};
  cached_ = settings;
  co_return settings;
}

QCoro::Task<LocalApiSettings> LocalApiService::load() {
  auto command = [this] { return loadNow(); };
  co_return co_await queue_.run(std::move(command));
}

QCoro::Task<int> LocalApiService::reservedPort() {
  std::optional<int> port;
  try {
    const LocalApiSettings settings = co_await load();
    port = settings.port;
  } catch (...) {
    // Reached also while the queue refuses work, for instance after stop(); the last known port is
    // still the best answer then.
    port = cached_ ? cached_->port : LocalApiSettings::kDefaultPort;
  }
  co_return *port;
}

QCoro::Task<void> LocalApiService::startNow() {
  const LocalApiSettings settings = co_await loadNow();
  // A listener that is already open is kept, so a repeated start does not drop its connections. A
  // failed bind throws before attach.
  if (settings.enabled && !server_->listening()) server_->attach(LocalApiServer::bind(settings.port));
  lastError_.reset();
}

QCoro::Task<void> LocalApiService::start() {
  if (paused_) co_return;
  // The flag is cleared and the queue resumed before the command is submitted, since a paused
  // queue would refuse it.
  stopped_ = false;
  queue_.resume();
  std::exception_ptr error;
  try {
    auto command = [this] { return startNow(); };
    co_await queue_.run(std::move(command));
  } catch (...) {
    error = std::current_exception();
  }
  // The error is kept as text and not rethrown, so callers must look at lastError().
  if (error) lastError_ = "Unable to start the local API: " + failureDetails(error);
}

QCoro::Task<void> LocalApiService::stop() {
  // Set first, so that ready() turns false before anything is awaited. The listener is then closed
  // without waiting for the running command.
  stopped_ = true;
  QCoro::Task<void> running = queue_.pause();
  server_->close();
  co_await std::move(running);
  // A start or configure that was running may have attached a listener meanwhile.
  server_->close();
}

QCoro::Task<LocalApiSettings> LocalApiService::configure(bool enabled, int port) {
  auto command = [this, enabled, port] { return configureNow(enabled, port); };
  co_return co_await queue_.run(std::move(command));
}

// The order is check, bind, save, cache, attach. Each step that can fail comes before the cache
// and the current listener are touched, so a failure leaves the old settings in force.
QCoro::Task<LocalApiSettings> LocalApiService::configureNow(bool enabled, int port) {
  requireAvailable();
  if (port < LocalApiSettings::kMinPort || port > LocalApiSettings::kMaxPort) {
    throw FormatError("Port must be between 1024 and 65535");
  }
  const std::optional<int> lanProxyPort = co_await deps_.lanProxyPort();
  if (lanProxyPort && *lanProxyPort == port) throw FormatError("Local HTTP API port conflicts with LAN proxy sharing");

  const LocalApiSettings current = co_await loadNow();
  LocalApiSettings next;
  next.enabled = enabled;
  next.port = port;
  // A token is made only when the API is enabled without one. Disabling keeps it, so clients still
  // hold a valid token after it is enabled again.
  next.token = enabled && current.token.empty() ? LocalApiSettings::newToken() : current.token;

  // Bound before anything is saved: a busy port changes nothing.
  std::shared_ptr<LocalApiListener> bound;
  // An open listener on the same port is reused. In a move from 8080 to 9090 the old one goes on
  // serving until attach replaces it.
  if (enabled && !(server_->listening() && server_->port() == port)) bound = LocalApiServer::bind(port);
  std::exception_ptr saveError;
  try {
    co_await deps_.saveSettings(next.toJson());
  } catch (...) {
    saveError = std::current_exception();
  }
  if (saveError) {
    // Gives the new port back; the previous listener, if there is one, was never replaced.
    if (bound) bound->forceClose();
    std::rethrow_exception(saveError);
  }
  // Cached before attach, so the first request on the new listener already meets the new token and
  // enabled state.
  cached_ = next;
  if (!enabled) {
    server_->close();
  } else if (bound) {
    // stop() may have run while the save was suspended. The settings stay saved, but the listener
    // must not open until the next start.
    if (stopped_) {
      bound->forceClose();
    } else {
      server_->attach(std::move(bound));
    }
  }
  lastError_.reset();
  co_return next;
}

QCoro::Task<LocalApiSettings> LocalApiService::resetToken() {
  auto command = [this] { return resetTokenNow(); };
  co_return co_await queue_.run(std::move(command));
}

QCoro::Task<LocalApiSettings> LocalApiService::resetTokenNow() {
  requireAvailable();
  const LocalApiSettings current = co_await loadNow();
  LocalApiSettings next = current;
  next.token = LocalApiSettings::newToken();
  // If saving throws, the cache is not reached and the old token stays valid.
  co_await deps_.saveSettings(next.toJson());
  // The listener stays: the server reads the token at every request.
  cached_ = next;
  co_return next;
}

QCoro::Task<void> LocalApiService::pauseForDataClear() {
  // Setting the flag first makes the server refuse new requests. Then the running command and the
  // configuration request holding the busy slot are waited for, so neither is still working when
  // data is cleared.
  paused_ = true;
  co_await queue_.pause();
  co_await server_->waitUntilIdle();
}

void LocalApiService::clearAfterDataClear() {
  server_->close();
  // Filling the cache with defaults, rather than emptying it, spares the next load a read of the
  // store.
  cached_ = LocalApiSettings{};
  lastError_.reset();
}

void LocalApiService::resumeAfterDataClear() {
  // After a stop() during the clearing the queue stays paused; the next start resumes it.
  if (!stopped_) queue_.resume();
  paused_ = false;
}

}  // namespace tovik
