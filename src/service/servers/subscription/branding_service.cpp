/*
 * Four inputs feed one choice: the subscription rows, the server rows, the stored connection
 * settings and the source of the running profile. Each is cached in its own member when it
 * arrives, and a change to any of them leads to recompute_, which passes the cached values to the
 * static resolve and emits brandStateChanged only if the resulting state differs. An input that
 * has not arrived yet is an empty optional, so resolve can run at any moment. A watch that fails
 * is logged and the last value it gave stays in use.
 */
#include "service/servers/subscription/branding_service.h"

#include <QDebug>

#include "core/db/app_database.h"
#include "core/db/connection_config_dao.h"
#include "core/db/core_config_dao.h"
#include "core/db/subscription_dao.h"
#include "core/errors/failure_details.h"
#include "core/tools/json.h"
#include "service/connect/coordinator/connection_coordinator.h"
#include "service/connect/view/connection_view.h"
#include "service/servers/branding/subscription_brand.h"

namespace tovik {
namespace {

void logStreamError(const char* what, const std::exception_ptr& error) {
  qWarning().noquote() << QString::fromLatin1(what) + QString::fromStdString(failureDetails(error));
}

// The first row with this id settles the answer: if it is not branded the result is none, and no
// other row is tried.
std::optional<SubscriptionData> firstBranded(const std::vector<SubscriptionData>& rows, std::int64_t id) {
  for (const auto& row : rows) {
    if (row.id == id) return BrandingService::isBranded(row) ? std::optional<SubscriptionData>(row) : std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

BrandingService::BrandingService(AppDatabase& db, QObject* parent) : BrandStateSource(parent) {
  subscriptionsWatch_ = SubscriptionDao(db).allRowsStream(this);
  connect(subscriptionsWatch_.get(), &QueryWatchBase::updated, this, [this] {
    subscriptions_ = subscriptionsWatch_->current();
    recompute_();
  });
  connect(subscriptionsWatch_.get(), &QueryWatchBase::failed, this,
          [](std::exception_ptr error) { logStreamError("branding subscriptions: ", error); });

  serversWatch_ = CoreConfigDao(db).watchServers(this);
  connect(serversWatch_.get(), &QueryWatchBase::updated, this, [this] {
    servers_ = serversWatch_->current();
    recompute_();
  });
  connect(serversWatch_.get(), &QueryWatchBase::failed, this,
          [](std::exception_ptr error) { logStreamError("branding servers: ", error); });

  configurationWatch_ = ConnectionConfigDao(db).watch(this);
  connect(configurationWatch_.get(), &QueryWatchBase::updated, this, [this] {
    // When the watch holds no row, the settings read earlier stay as they are and nothing is
    // recomputed.
    if (const auto& row = configurationWatch_->current()) readConfiguration_(*row);
  });
  connect(configurationWatch_.get(), &QueryWatchBase::failed, this,
          [](std::exception_ptr error) { logStreamError("branding configuration: ", error); });
}

BrandingService::~BrandingService() = default;

void BrandingService::readConfiguration_(const ConnectionConfigData& row) {
  try {
    const Json document = parseJson(row.configurationJson.toStdString());
    const auto connection = document.is_object() ? document.find("connection") : document.end();
    if (document.is_object() && connection != document.end() && connection->is_object()) {
      settings_ = ConnectionSettings::fromJson(*connection);
    } else {
      // A document without an object under "connection" is not an error: it gives the same
      // settings as an empty object.
      settings_ = ConnectionSettings::fromJson(Json::object());
    }
  } catch (...) {
    // If the text does not parse or the settings cannot be read, settings_ keeps its earlier value
    // and the published state does not move.
    logStreamError("branding configuration: ", std::current_exception());
    return;
  }
  recompute_();
}

void BrandingService::viewChanged(const ConnectionView& view) {
  // The local starts empty, so a view without a runtime or profile clears the running source and
  // hands the choice back to the stored selection.
  std::optional<std::int64_t> source;
  if (view.runtime && view.runtime->profile()) source = view.runtime->profile()->sourceId;
  runningSourceId_ = source;
  recompute_();
}

bool BrandingService::isBranded(const SubscriptionData& row) {
  if (!row.appearanceEnabled) return false;
  if (row.profileLogoData) return true;
  return SubscriptionBrand::readColorProfile(row.colorProfile).has_value();
}

std::optional<SubscriptionData> BrandingService::resolve(
    std::optional<std::int64_t> runningSourceId, const std::optional<ServerSelection>& selection,
    const std::optional<std::vector<CoreConfigData>>& servers,
    const std::optional<std::vector<SubscriptionData>>& subscriptions) {
  if (!subscriptions) return std::nullopt;
  // A running source is final: if its subscription is unbranded or gone the result is none, and
  // the stored selection is not consulted.
  if (runningSourceId) return firstBranded(*subscriptions, *runningSourceId);

  std::optional<std::int64_t> candidate;
  if (selection) {
    if (selection->kind == SelectionKind::server) {
      // A server points to its subscription through subId. If the rows are not loaded or the id is
      // not among them, candidate stays empty and the single-branded rule below applies.
      if (servers && selection->id) {
        for (const auto& row : *servers) {
          if (row.id == *selection->id) {
            candidate = row.subId;
            break;
          }
        }
      }
    } else {
      // For the other kinds the selection's id is used as a subscription id directly.
      candidate = selection->id;
    }
  }
  // The candidate is final too: with subscription 7 selected but unbranded and 9 the only branded
  // one, the answer is none, not 9.
  if (candidate) return firstBranded(*subscriptions, *candidate);

  std::optional<SubscriptionData> only;
  int branded = 0;
  for (const auto& row : *subscriptions) {
    if (!isBranded(row)) continue;
    ++branded;
    only = row;
  }
  // Two or more branded rows give no answer, because nothing here ranks one above another.
  if (branded == 1) return only;
  return std::nullopt;
}

void BrandingService::recompute_() {
  if (closed_) return;
  std::optional<ServerSelection> selection;
  if (settings_) selection = settings_->selection;
  const auto chosen = resolve(runningSourceId_, selection, servers_, subscriptions_);
  BrandState next;
  if (chosen) {
    next.subscriptionId = chosen->id;
    // A logo alone makes a row branded, so its colour profile may still be unreadable. It is then
    // left out while the logo is published.
    if (SubscriptionBrand::readColorProfile(chosen->colorProfile)) next.colorProfile = chosen->colorProfile;
    next.logo = chosen->profileLogoData;
  }
  if (next == state_) return;
  state_ = next;
  emit brandStateChanged(state_);
}

void BrandingService::close() {
  // viewChanged can still be called once the watches are gone, and this flag keeps such a call
  // from changing the state.
  closed_ = true;
  subscriptionsWatch_.reset();
  serversWatch_.reset();
  configurationWatch_.reset();
}

}  // namespace tovik
