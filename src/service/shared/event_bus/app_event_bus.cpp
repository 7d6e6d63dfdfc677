/*
 * Keeps one current state value and replaces it whole: a setter builds a changed copy with
 * copyWith, and publish stores it and queues the signal. A setting that is saved waits for the
 * preferences first, so a save that throws leaves the state as it was. state() shows a change at
 * once, while listeners hear of it only when the event loop runs. asyncInitTheme fills in the
 * stored settings and hooks up the branding, and close ends both the publishing and that link.
 */
#include "service/shared/event_bus/app_event_bus.h"

#include "core/preferences/preferences_key.h"

namespace tovik {

namespace {
// A QPointer goes back to null when the bus it points to is destroyed, so instance() returns null
// then rather than a dangling pointer.
QPointer<AppEventBus>& latestBus() {
  static QPointer<AppEventBus> bus;
  return bus;
}
}  // namespace

AppEventBus::AppEventBus(PreferencesKey& preferences, std::function<void()> stopServices, QObject* parent)
    : QObject(parent), preferences_(preferences), stopServices_(std::move(stopServices)) {
  // Both types travel as signal arguments, and Qt can queue such arguments only for types its
  // meta-type system knows.
  qRegisterMetaType<AppEventBusState>();
  qRegisterMetaType<BrandState>();
  latestBus() = this;
}

AppEventBus::~AppEventBus() { QObject::disconnect(brandConnection_); }

AppEventBus* AppEventBus::instance() { return latestBus().data(); }

// After closing, the state itself stays frozen too, not just the signal. The queued call carries
// its own copy, so each signal shows the state as it was published: updatePinging(true) followed
// at once by updatePinging(false) delivers true, then false. With this object as the context,
// calls still queued when the bus is destroyed are dropped.
void AppEventBus::publish(AppEventBusState state) {
  if (closed_) return;
  state_ = std::move(state);
  // Listeners hear of it from the event loop, never from inside the caller; posted calls to
  // one object run in the order they were posted.
  QMetaObject::invokeMethod(
      this, [this, published = state_] { emit stateChanged(published); }, Qt::QueuedConnection);
}

QCoro::Task<void> AppEventBus::updateThemeCode(ThemeCode code) {
  co_await preferences_.saveThemeCode(themeCodeText(code));
  // The copy is taken after the save has finished, so changes published during the wait are kept.
  // Copying the state before the co_await would undo them. The other saving setters follow the
  // same order.
  publish(state_.copyWith({.themeCode = code}));
}

QCoro::Task<void> AppEventBus::updateLanguageCode(LanguageCode code) {
  co_await preferences_.saveLanguageCode(languageCodeText(code));
  publish(state_.copyWith({.languageCode = code}));
}

QCoro::Task<void> AppEventBus::setServerSort(ServerSortOrder order) {
  co_await preferences_.saveServerSort(serverSortOrderCode(order));
  publish(state_.copyWith({.serverSort = order}));
}

QCoro::Task<void> AppEventBus::setLatencyDisplay(LatencyDisplay display) {
  co_await preferences_.saveLatencyDisplay(latencyDisplayName(display));
  publish(state_.copyWith({.latencyDisplay = display}));
}

QCoro::Task<void> AppEventBus::setConnectButtonScale(std::int64_t scale) {
  // Snapping comes before both uses so that the stored and the published value agree: 110 is saved
  // and shown as 100.
  const int snapped = ConnectButtonScale::snap(scale);
  co_await preferences_.saveConnectButtonScale(snapped);
  publish(state_.copyWith({.connectButtonScale = snapped}));
}

QCoro::Task<void> AppEventBus::setCompactHomeLayout(bool enabled) {
  co_await preferences_.saveCompactHomeLayout(enabled);
  publish(state_.copyWith({.compactHomeLayout = enabled}));
}

void AppEventBus::resetCompactHomeLayout() { publish(state_.copyWith({.compactHomeLayout = false})); }
void AppEventBus::resetLatencyDisplay() { publish(state_.copyWith({.latencyDisplay = LatencyDisplay::milliseconds})); }
void AppEventBus::resetServerSort() { publish(state_.copyWith({.serverSort = ServerSortOrder::defaultOrder})); }

void AppEventBus::updatePinging(bool pinging) { publish(state_.copyWith({.pinging = pinging})); }

// Edits a copy of the failure map and publishes once for the whole batch. With a repeated id the
// last entry decides: a failure and then a success for id 7 leaves no entry for 7. An empty batch
// still publishes the unchanged state.
void AppEventBus::updatePingResults(const std::vector<std::pair<std::int64_t, PingBatchResult>>& results) {
  PingFailures::Map failures = state_.pingFailures.map();
  for (const auto& [id, result] : results) {
    if (result.success) {
      failures.erase(id);
    } else {
      failures[id] = result;
    }
  }
  publish(state_.copyWith({.pingFailures = PingFailures(std::move(failures))}));
}

void AppEventBus::clearPingFailures() { publish(state_.copyWith({.pingFailures = PingFailures()})); }

void AppEventBus::updateAppUpdateInfo(std::optional<AppUpdateInfo> info) {
  // An empty optional in a change means "keep", so removing the information needs the separate
  // flag.
  publish(info ? state_.copyWith({.appUpdateInfo = std::move(info)}) : state_.copyWith({.clearAppUpdateInfo = true}));
}

void AppEventBus::updateBrand(BrandState brand) { publish(state_.copyWith({.brand = std::move(brand)})); }

void AppEventBus::downloadStarted_() {
  // Only the step from 0 to 1 publishes. With two overlapping downloads the count goes 0, 1, 2, 1,
  // 0, and listeners get one true at the start and one false at the end. Each call needs exactly
  // one matching downloadEnded_.
  if (runningDownloads_++ == 0) publish(state_.copyWith({.downloading = true}));
}

void AppEventBus::downloadEnded_() {
  if (runningDownloads_-- == 1) publish(state_.copyWith({.downloading = false}));
}

QCoro::Task<void> AppEventBus::asyncInitTheme(BrandStateSource& branding) {
  const std::optional<QString> theme = co_await preferences_.readThemeCode();
  const std::optional<QString> language = co_await preferences_.readLanguageCode();
  const std::optional<QString> sort = co_await preferences_.readServerSort();
  const std::optional<QString> latency = co_await preferences_.readLatencyDisplay();
  const std::int64_t scale = co_await preferences_.readConnectButtonScale();
  const bool compact = co_await preferences_.readCompactHomeLayout();
  // The bus may have been closed while the reads were waiting; going on would connect to the
  // branding again after close() had cut that link.
  if (!isActive()) co_return;
  publish(state_.copyWith({
      .themeCode = themeCodeFromString(theme),
      .languageCode = languageCodeFromString(language),
      .serverSort = serverSortOrderFromString(sort),
      .latencyDisplay = latencyDisplayFromString(latency),
      .connectButtonScale = ConnectButtonScale::snap(scale),
      .compactHomeLayout = compact,
  }));
  // Dropping the earlier connection keeps a second call from handling each brand change twice.
  QObject::disconnect(brandConnection_);
  brandConnection_ = connect(&branding, &BrandStateSource::brandStateChanged, this,
                             [this](const BrandState& brand) { updateBrand(brand); });
  // The signal reports only later changes, so the brand already in force has to be fetched once.
  updateBrand(branding.brandState());
}

QCoro::Task<void> AppEventBus::close() {
  if (closed_) co_return;
  // Set before the services stop, so whatever they publish on the way down is ignored and a nested
  // close() returns at once.
  closed_ = true;
  QObject::disconnect(brandConnection_);
  if (stopServices_) stopServices_();
}

}  // namespace tovik
