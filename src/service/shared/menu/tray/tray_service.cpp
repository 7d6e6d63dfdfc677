/*
 * Publishes the tray icon and menu and carries out chosen items. Changes to the connection, menu
 * data, language, selection or running updates go through requestRefresh, which starts a refresh
 * loop or joins the one under way; the loop calls publish. A chosen entry passes from onMenuAction
 * to runKey, which hands it to update, select or a dependency, and a failure comes back to
 * handleError. The coroutines share flags such as initialised_ and menuOpen_, which the loop and
 * openMenu read again after waiting, since dispose or an opened menu can come in between.
 */
#include "service/shared/menu/tray/tray_service.h"

#include <QDebug>
#include <QPointer>
#include <QStringList>
#include <cstring>
#include <QTimer>

#include "core/async/completion.h"
#include "core/db/app_database.h"
#include "core/db/core_config_dao.h"
#include "core/db/geo_data_dao.h"
#include "core/db/routing_profile_dao.h"
#include "core/db/subscription_dao.h"
#include "core/errors/app_failure.h"
#include "core/errors/errors.h"
#include "core/errors/failure_details.h"
#include "l10n/app_localizations.h"
#include "service/connect/server_selection.h"
#include "service/connect/view/connection_failure.h"
#include "service/servers/catalog/server_catalog.h"
#include "service/shared/event_bus/app_event_bus.h"
#include "service/shared/failure/app_failure_message.h"
#include "service/shared/menu/tray/tray_menu_data_watch.h"

namespace tovik {

namespace {

void logFailure(const char* prefix, const std::exception_ptr& error) {
  qWarning().noquote() << QString::fromStdString(std::string(prefix) + failureDetails(error));
}

AppFailure notFound() { return AppFailure(FailureCategory::conflict, "notFound"); }

// A function-local static is built on first use, so the holder exists however early setInstance is
// called.
std::shared_ptr<TrayService>& slot() {
  static std::shared_ptr<TrayService> service;
  return service;
}

// Rethrows the error to learn its type. A client error of another kind, or an AppFailure with
// another code such as notFound, leaves the try block and is judged by the last line.
bool isCancellation(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const HttpClientError& failure) {
    if (failure.kind() == HttpClientErrorKind::cancel) return true;
  } catch (const AppFailure& failure) {
    if (failure.code() == "cancelled") return true;
  } catch (...) {
    return connectionFailureReason(error) == "cancelled";
  }
  return connectionFailureReason(error) == "cancelled";
}

// Accepts a whole decimal number only: 12 gives 12, while an empty text, abc or a number beyond 64
// bits gives none. Negative numbers pass, so callers check the range themselves.
std::optional<std::int64_t> decimalId(const QString& text) {
  bool ok = false;
  const qlonglong value = text.toLongLong(&ok, 10);
  if (!ok) return std::nullopt;
  return value;
}

}  // namespace

// The running refresh loop, shared by the callers that wait for it.
struct TrayService::Refresh {
  // Set last in refreshLoop, after error is written, so a waiter that wakes up reads the final
  // result.
  std::shared_ptr<Completion> done = Completion::create();
  std::exception_ptr error;  // the publication that failed
};

TrayService& TrayService::instance() {
  if (!slot()) throw StateError("The tray service is not set up");
  return *slot();
}

void TrayService::setInstance(std::shared_ptr<TrayService> service) { slot() = std::move(service); }

TrayService::TrayService(Dependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies)) {}

TrayService::~TrayService() { dispose(); }

AppDatabase& TrayService::db() { return deps_.database ? *deps_.database : AppDatabase::instance(); }

void TrayService::init() {
  if (initialised_) return;
  // Held in a local until its init returns: if that throws, platform_ stays empty, initialised_
  // stays false, and init() can be called again.
  std::unique_ptr<NativeTrayPlatform> platform = deps_.makePlatform();
  platform->init([this] { openMenu(); }, [this](bool open) { setMenuOpen(open); });
  platform_ = std::move(platform);
  initialised_ = true;
  // The last values are still empty, so this call finds a difference and requests the first
  // publication. It must follow initialised_ = true, or it would return at its first line.
  connectionChanged();

  watch_ = deps_.watchMenuData ? deps_.watchMenuData()
                               : std::make_unique<TrayMenuDataWatch>(db(), deps_.eventBus ? deps_.eventBus() : nullptr);
  if (watch_) {
    QObject::connect(watch_.get(), &TrayMenuDataWatch::changed, this, &TrayService::setMenuData);
    QObject::connect(watch_.get(), &TrayMenuDataWatch::failed, this,
                     [](std::exception_ptr error) { logFailure("Read tray choices failed: ", error); });
  }
  if (AppEventBus* bus = deps_.eventBus ? deps_.eventBus() : nullptr) {
    // stateChanged reports the whole bus state; remembering the language lets the handler ignore
    // events that leave it unchanged.
    language_ = bus->state().languageCode;
    languageConnection_ =
        QObject::connect(bus, &AppEventBus::stateChanged, this, [this](const AppEventBusState& state) {
          if (language_ == state.languageCode) return;
          language_ = state.languageCode;
          requestRefresh();
        });
  }
}

void TrayService::dispose() {
  if (!initialised_) return;
  // Cleared before the teardown, so calls arriving during it, and a loop waiting for its next
  // turn, stop at their initialised_ check.
  initialised_ = false;
  if (platform_) platform_->dispose();
  platform_.reset();
  QObject::disconnect(languageConnection_);
  watch_.reset();
  language_.reset();
  apply = nullptr;
  confirm = nullptr;
  // With the last view and icon forgotten, a later init() publishes them again instead of taking
  // them for unchanged.
  lastPhase_.reset();
  lastCanDisconnect_.reset();
  lastRuntime_.reset();
  currentIcon_.reset();
  menuOpen_ = false;
}

void TrayService::setMenuData(const TrayMenuData& data) {
  menuData_ = data;
  requestRefresh();
}

void TrayService::connectionChanged() {
  if (!initialised_) return;
  const ConnectionView view = deps_.view();
  std::optional<std::string> runtime;
  if (view.runtime) runtime = view.runtime->identity();
  // An empty lastPhase_ differs from every phase, so the first call after init goes on. Two absent
  // runtimes compare equal and cause no refresh.
  if (lastPhase_ == view.phase && lastCanDisconnect_ == view.canDisconnect() && lastRuntime_ == runtime) return;
  lastPhase_ = view.phase;
  lastCanDisconnect_ = view.canDisconnect();
  lastRuntime_ = std::move(runtime);
  requestRefresh();
}

void TrayService::requestRefresh() {
  if (!initialised_) return;
  // The service is passed as a parameter because parameters are copied into the coroutine frame. A
  // capture would live in the temporary lambda, which is gone once this statement ends, while the
  // coroutine may still be suspended.
  [](TrayService* self) -> QCoro::Task<void> {
    std::exception_ptr failure;
    try {
      co_await self->refreshTrayManager();
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) logFailure("Refresh tray failed: ", failure);
  }(this);
}

QCoro::Task<void> TrayService::refreshTrayManager() {
  // Noted before the menu check, so a request made while the menu is open is remembered and served
  // by openMenu or setMenuOpen after closing.
  refreshRequested_ = true;
  if (menuOpen_) co_return;
  std::shared_ptr<Refresh> refresh = refresh_;
  if (!refresh) {
    refresh = std::make_shared<Refresh>();
    // Stored before the loop starts, because the loop publishes at once and a request made from
    // inside publish must find this refresh and join it, not start a second loop.
    refresh_ = refresh;
    refreshLoop(refresh);
  }
  co_await refresh->done->wait();
  if (refresh->error) std::rethrow_exception(refresh->error);
}

QCoro::Task<void> TrayService::refreshLoop(std::shared_ptr<Refresh> refresh) {
  // The loop can be suspended when the service is destroyed; self then turns null and is tested
  // before any member is read.
  QPointer<TrayService> self(this);
  try {
    do {
      // Cleared before publishing, so a request that arrives during publish or the following turn
      // sets it again. Three such requests lead to one further run.
      refreshRequested_ = false;
      publish();
      // A publication is synchronous here; the loop yields one turn of the event loop so that
      // the requests of that turn are served by one more run instead of one run each.
      const auto turn = Completion::create();
      QTimer::singleShot(0, [turn] { turn->set(); });
      co_await turn->wait();
    } while (self && refreshRequested_ && initialised_ && !menuOpen_);
  } catch (...) {
    refresh->error = std::current_exception();
  }
  // Released before done is set: a woken waiter that requests again then starts a new loop instead
  // of joining one that has ended.
  if (self && refresh_ == refresh) refresh_.reset();
  refresh->done->set();
}

void TrayService::publish() {
  if (!initialised_) return;
  const ConnectionView view = deps_.view();
  const bool active = trayActive(view.phase, view.canDisconnect());
  const QString icon = QString::fromLatin1(active ? kRunningIcon : kNotRunningIcon);
  // The icon is sent only when it changes, and remembered only after setIcon returns, so a throw
  // there leaves it to be tried again by the next publication.
  if (currentIcon_ != icon) {
    platform_->setIcon(icon);
    currentIcon_ = icon;
  }
  if (!initialised_) return;
  TrayMenuState state;
  state.phase = view.phase;
  state.canDisconnect = view.canDisconnect();
  state.selecting = selecting_;
  state.running = runningUpdates_;
  if (view.runtime) state.profile = view.runtime->profile();
  const std::unique_ptr<AppLocalizations> l10n = deps_.localizations();
  platform_->setMenu(trayMenu(menuData_, *l10n, state), [this](const TrayMenuEntry& entry) { onMenuAction(entry); });
}

QCoro::Task<void> TrayService::openMenu() {
  if (!initialised_ || menuOpen_) co_return;
  // Set before the wait below, so the running loop stops after its current pass and new requests
  // only leave their flag behind.
  menuOpen_ = true;
  std::exception_ptr failure;
  try {
    if (std::shared_ptr<Refresh> running = refresh_) co_await running->done->wait();
    if (initialised_) co_await platform_->openMenu();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) logFailure("Open tray menu failed: ", failure);
  // Still true when no setMenuOpen(false) has arrived, for instance because opening failed.
  // Otherwise that call has already dealt with the waiting requests.
  if (menuOpen_) {
    menuOpen_ = false;
    if (refreshRequested_) requestRefresh();
  }
}

void TrayService::setMenuOpen(bool open) {
  menuOpen_ = open;
  if (!open && refreshRequested_) {
    // Put off to a later turn so the menu is not replaced from within the callback that reports
    // its closing. Using this as context drops the timer if the service is destroyed first.
    QTimer::singleShot(0, this, [this] { requestRefresh(); });
  }
}

// Takes the entry by value, since a reference might not outlive the first suspension. The failure
// is carried out of the catch block because co_await is not allowed inside a handler.
QCoro::Task<void> TrayService::onMenuAction(TrayMenuEntry entry) {
  if (!entry.key || entry.disabled) co_return;
  const QString key = *entry.key;
  std::exception_ptr failure;
  try {
    co_await runKey(key);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) co_await handleError(key, failure);
}

QCoro::Task<void> TrayService::runKey(QString key) {
  // Tested first, by prefix, so a new fixed or selection key must not begin with update. What is
  // neither an update nor a fixed key is left to select.
  if (key.startsWith(QLatin1String("update"))) {
    co_await update(key);
    co_return;
  }
  const std::optional<TrayMenuKey> fixed = trayMenuKeyFromName(key);
  if (!fixed) {
    co_await select(key);
    co_return;
  }
  switch (*fixed) {
    case TrayMenuKey::reconnect: co_await deps_.reconnect(); break;
    case TrayMenuKey::startVpn: co_await deps_.connect(); break;
    case TrayMenuKey::stopVpn: co_await deps_.disconnect(); break;
    case TrayMenuKey::showApp: co_await deps_.showAndFocus(); break;
    case TrayMenuKey::quitApp:
    case TrayMenuKey::quitAndStopVpn:
      // The application exits only after the disconnect has finished.
      co_await deps_.disconnect();
      // Not reached when disconnect throws: the application keeps running, and handleError shows
      // the window unless the error is a cancellation.
      deps_.requestExit();
      break;
  }
}

// Chooses the response by key. Cancellations stay silent, start and reconnect notify and may also
// show the window, updates and selections give a notice, and the remaining fixed keys show the
// window.
QCoro::Task<void> TrayService::handleError(QString key, std::exception_ptr error) {
  if (isCancellation(error)) co_return;
  const std::unique_ptr<AppLocalizations> l10n = deps_.localizations();
  if (key == QLatin1String("startVpn") || key == QLatin1String("reconnect")) {
    std::exception_ptr notifyFailure;
    try {
      co_await deps_.notify(connectionFailureMessage(*l10n, error));
    } catch (...) {
      notifyFailure = std::current_exception();
    }
    // Logged, not rethrown, so that a failed notification does not keep the window from being
    // shown.
    if (notifyFailure) logFailure("Tray connection notification failed: ", notifyFailure);
    if (connectionFailureNeedsWindow(error)) co_await deps_.showWindow();
    co_return;
  }
  if (key.startsWith(QLatin1String("update"))) {
    co_await notice(appFailureMessage(*l10n, error));
    co_return;
  }
  if (trayMenuKeyFromName(key)) {
    co_await deps_.showWindow();
    co_return;
  }
  co_await notice(connectionFailureMessage(*l10n, error));
}

// Keeps notification failures to itself; otherwise a finished update whose notice failed would
// reach onMenuAction as a failed update.
QCoro::Task<void> TrayService::notice(QString text) {
  if (text.isEmpty()) co_return;
  std::exception_ptr failure;
  try {
    co_await deps_.notify(text);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) logFailure("Tray notification failed: ", failure);
}

// Turns a selection key into a settings change, a display name and a validation, then passes all
// three to apply. The key is split at its first colon: server:12 gives kind server and id 12,
// traffic:smart gives an argument but no id, and automatic has no argument at all.
QCoro::Task<void> TrayService::select(QString key) {
  if (!apply || selecting_) co_return;
  const qsizetype colon = key.indexOf(QLatin1Char(':'));
  const QString kind = colon < 0 ? key : key.left(colon);
  const QString argument = colon < 0 ? QString() : key.mid(colon + 1);
  const std::optional<std::int64_t> id = decimalId(argument);

  auto trafficCheck = [this]() -> QCoro::Task<void> {
    if (!co_await deps_.canChooseTrafficMode()) throw notFound();
  };
  if (kind == QLatin1String("traffic") || kind == QLatin1String("custom")) {
    // A refusal at this point ends the selection silently, whereas trafficCheck throws if the mode
    // becomes unavailable by the time it runs.
    if (!co_await deps_.canChooseTrafficMode()) co_return;
  }

  AppDatabase* database = &db();
  Json change = Json::object();
  QString name;
  // Choices with nothing to check keep this empty validation, so apply receives a callable in
  // every case.
  std::function<QCoro::Task<void>()> validation = []() -> QCoro::Task<void> { co_return; };
  const std::unique_ptr<AppLocalizations> l10n = deps_.localizations();

  if (kind == QLatin1String("automatic") && colon < 0) {
    change["expert"] = false;
    change["selection"] = ServerSelection::automatic().toJson();
    name = l10n->prototypeAutomaticSelection();
  } else if (kind == QLatin1String("server") && id) {
    validation = [database, rowId = *id]() -> QCoro::Task<void> {
      const std::optional<CoreConfigData> row = co_await CoreConfigDao(*database).searchActiveServerRow(rowId);
      if (!row) throw notFound();
      std::vector<SubscriptionData> sources;
      if (row->subId >= 1) {
        if (std::optional<SubscriptionData> source = co_await SubscriptionDao(*database).searchRow(row->subId)) {
          sources.push_back(*source);
        }
      }
      // A catalogue of just this row and its source, if one was found, applies the catalogue's own
      // selectable rule without loading the other servers.
      const ServerCatalog catalog({*row}, sources);
      if (!catalog.selectable(*row)) throw notFound();
    };
    // Checked once here, so an outdated menu item fails before the selection starts, and handed to
    // apply to be checked again.
    co_await validation();
    const std::optional<CoreConfigData> row = co_await CoreConfigDao(*database).searchRow(*id);
    change["expert"] = false;
    change["selection"] = ServerSelection::server(*id).toJson();
    name = row ? row->name : QString();
  } else if (kind == QLatin1String("source") && id) {
    validation = [database, sourceId = *id]() -> QCoro::Task<void> {
      // Source 0 is the group of manual additions, which is looked up by its servers and not as a
      // subscription; it must hold at least one.
      if (sourceId == 0) {
        if ((co_await CoreConfigDao(*database).allOutboundRowsWithDataBySubId()).empty()) throw notFound();
      } else if (!co_await SubscriptionDao(*database).searchRow(sourceId)) {
        throw notFound();
      }
    };
    co_await validation();
    change["expert"] = false;
    change["selection"] = ServerSelection::source(*id).toJson();
    if (*id == 0) {
      name = l10n->prototypeManualAdditions();
    } else {
      const std::optional<SubscriptionData> source = co_await SubscriptionDao(*database).searchRow(*id);
      name = source ? source->name : QString();
    }
  } else if (kind == QLatin1String("raw") && id) {
    validation = [database, rawId = *id]() -> QCoro::Task<void> {
      const std::optional<CoreConfigData> row = co_await CoreConfigDao(*database).searchRow(rawId);
      // The lookup goes by id alone, so the type is compared too: raw:7 is refused when row 7 is
      // of another type.
      if (!row || row->type != QLatin1String("raw")) throw notFound();
    };
    co_await validation();
    const std::optional<CoreConfigData> row = co_await CoreConfigDao(*database).searchRow(*id);
    // Only a raw choice turns expert on; the other branches turn it off, so choosing a server also
    // leaves raw mode.
    change["expert"] = true;
    change["rawId"] = *id;
    name = row ? row->name : QString();
  } else if (kind == QLatin1String("custom") && id) {
    validation = [database, trafficCheck, profileId = *id]() -> QCoro::Task<void> {
      co_await trafficCheck();
      if (!co_await RoutingProfileDao(*database).searchRow(profileId)) throw notFound();
    };
    co_await validation();
    const auto profile = co_await RoutingProfileDao(*database).searchRow(*id);
    change["expert"] = false;
    change["trafficMode"] = "custom";
    change["customId"] = *id;
    name = profile ? profile->name : QString();
  } else if (kind == QLatin1String("traffic") &&
             (argument == QLatin1String("smart") || argument == QLatin1String("allVpn"))) {
    validation = trafficCheck;
    change["expert"] = false;
    change["trafficMode"] = argument.toStdString();
    name = argument == QLatin1String("smart") ? l10n->prototypeSmartRoutingRecommended() : l10n->prototypeAllViaVpn();
  } else {
    // Unknown kinds, and known ones with an unusable argument such as server:abc, end here without
    // a message.
    co_return;
  }

  selecting_ = true;
  requestRefresh();
  std::exception_ptr failure;
  try {
    // A copy, because dispose clears apply and could do so while the call is suspended.
    const Apply applyNow = apply;
    co_await applyNow(change, name, validation);
  } catch (...) {
    failure = std::current_exception();
  }
  // Reset on success and failure alike, before the rethrow; left set, it would make select turn
  // away every later choice.
  selecting_ = false;
  requestRefresh();
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> TrayService::update(QString key) {
  // The key itself is the lock: a second updateSubscription:3 is ignored while the first runs, but
  // updates with other keys may run beside it.
  if (runningUpdates_.contains(key)) co_return;
  runningUpdates_.insert(key);
  requestRefresh();
  std::exception_ptr failure;
  QString text;
  try {
    const std::unique_ptr<AppLocalizations> l10n = deps_.localizations();
    const Confirm confirmNow = confirm;
    if (key == QLatin1String("updateSubscriptions")) {
      text = co_await deps_.refreshAllSubscriptions(confirmNow);
    } else if (key.startsWith(QLatin1String("updateSubscription:"))) {
      // Cuts off the prefix, so updateSubscription:42 leaves 42. An unreadable id leaves row empty
      // and ends in notFound, just like a deleted subscription.
      const std::optional<std::int64_t> id = decimalId(key.mid(int(std::strlen("updateSubscription:"))));
      std::optional<SubscriptionData> row;
      if (id) row = co_await SubscriptionDao(db()).searchRow(*id);
      if (!row) throw notFound();
      text = co_await deps_.refreshSubscription(*row, confirmNow);
    } else if (key == QLatin1String("updateGeodata")) {
      const std::map<std::int64_t, std::exception_ptr> failures = co_await deps_.updateAllGeoData();
      if (failures.empty()) {
        text = l10n->prototypeAllGeodataUpdated();
      } else {
        QStringList lines;
        for (const auto& [sourceId, error] : failures) {
          // The number is the fallback name: a failure for source 7 reads "7: ..." when the menu
          // data no longer holds that row.
          QString source = QString::number(sourceId);
          if (sourceId == -1) {
            source = l10n->prototypeDefaultRoutingData();
          } else {
            for (const GeoDataData& row : menuData_.geoDataRows) {
              if (row.id == sourceId) source = row.name;
            }
          }
          lines.push_back(source + QStringLiteral(": ") + appFailureMessage(*l10n, error));
        }
        text = lines.join(QLatin1Char('\n'));
      }
    } else if (key == QLatin1String("updateDefaultGeodata")) {
      co_await deps_.updateDefaultGeoData();
      text = l10n->prototypeGeodataUpdated();
    } else if (key.startsWith(QLatin1String("updateGeodata:"))) {
      const std::optional<std::int64_t> id = decimalId(key.mid(int(std::strlen("updateGeodata:"))));
      std::optional<GeoDataData> row;
      if (id && *id >= 1) row = co_await GeoDataDao(db()).searchRow(*id);
      if (!row || row->id < 1) throw notFound();
      co_await deps_.updateCustomGeoData(*row);
      text = row->name + QStringLiteral(".dat · ") + l10n->prototypeGeodataUpdated();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Done before the rethrow and the notice, so the item becomes available again without waiting
  // for the notification.
  runningUpdates_.remove(key);
  requestRefresh();
  if (failure) std::rethrow_exception(failure);
  co_await notice(text);
}

}  // namespace tovik
