#pragma once

// Decides which subscription's branding the application shows: the provider profile's
// subscription while one runs, else the one the stored selection points to, else the only
// branded subscription. It follows the subscription rows, the active server rows, the stored
// connection configuration and the coordinator's view, and publishes a BrandState whenever
// the choice or its content changes.

#include <QObject>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/db/core_config_row.h"
#include "core/db/query_watch.h"
#include "core/db/subscription_row.h"
#include "service/connect/connection_settings.h"
#include "service/connect/server_selection.h"
#include "service/shared/event_bus/brand_state.h"

namespace tovik {

class AppDatabase;
struct ConnectionConfigData;
struct ConnectionView;

class BrandingService : public BrandStateSource {
  Q_OBJECT

 public:
  // Subscribes to the three database inputs at once; the view comes through viewChanged.
  explicit BrandingService(AppDatabase& db, QObject* parent = nullptr);
  ~BrandingService() override;

  BrandState brandState() const override { return state_; }

  // The subscription whose branding applies, or none.
  static std::optional<SubscriptionData> resolve(std::optional<std::int64_t> runningSourceId,
                                                 const std::optional<ServerSelection>& selection,
                                                 const std::optional<std::vector<CoreConfigData>>& servers,
                                                 const std::optional<std::vector<SubscriptionData>>& subscriptions);
  // Lets the user's appearance switch on, and has a logo or a readable colour profile.
  static bool isBranded(const SubscriptionData& row);

  // Stops following every input; the state stays as it is.
  void close();

 public slots:
  void viewChanged(const tovik::ConnectionView& view);

 private:
  void recompute_();
  void readConfiguration_(const ConnectionConfigData& row);

  std::unique_ptr<QueryWatch<std::vector<SubscriptionData>>> subscriptionsWatch_;
  std::unique_ptr<QueryWatch<std::vector<CoreConfigData>>> serversWatch_;
  std::unique_ptr<QueryWatch<ConnectionConfigData>> configurationWatch_;
  std::optional<std::vector<SubscriptionData>> subscriptions_;
  std::optional<std::vector<CoreConfigData>> servers_;
  std::optional<ConnectionSettings> settings_;
  std::optional<std::int64_t> runningSourceId_;
  BrandState state_;
  bool closed_ = false;
};

}  // namespace tovik
