#pragma once

// The state holder of every server screen and of the connect page's home list: it mirrors the
// catalogue, the raw configurations, the stored connection configuration, the custom routes and
// the connection view, keeps the search text and the collapsed groups, runs the user's actions
// under pending keys (one per server row, subscription and manual group, so that two actions
// never run on the same thing at once), and chooses what the connection uses.

#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "core/db/app_database.h"
#include "core/preferences/preferences_key.h"
#include "pages/servers/server_group.h"
#include "pages/servers/server_labels.h"
#include "pages/servers/servers_page_state.h"
#include "pages/shared/page_cubit.h"
#include "service/connect/coordinator/connection_coordinator.h"
#include "service/servers/assets/server_asset_service.h"

namespace tovik {

class AppEventBus;
class ServerScreenWatches;

// The first page of the add-servers flow; its extra is the text to import (empty: none).
inline const PageRoute<QString> kServersImportRoute{QStringLiteral("servers-import")};

// The two lines of the "Current selection" block.
struct SelectionSummary {
  QString title;
  QString detail;
  bool operator==(const SelectionSummary&) const = default;
};

class ServersController : public PageCubit<ServersPageState> {
  Q_OBJECT

 public:
  using Action = std::function<QCoro::Task<void>()>;

  // bus: the source of the catalogue's sort order (none: the default order).
  ServersController(AppDatabase& database, ConnectionCoordinator& coordinator, PreferencesKey& preferences,
                    AppEventBus* bus, PageUi& ui, QObject* parent = nullptr);
  ~ServersController() override;

  // --- loading ---
  // Reads the configuration and the collapsed groups and, the first time, opens the watches;
  // a failure sets `failed` (the screens offer a retry). Never throws.
  QCoro::Task<void> initialize();
  void searchChanged(const QString& text);

  // --- groups ---
  bool groupCollapsed(const ServerGroup& group) const;
  QCoro::Task<void> toggleGroupCollapsed(ServerGroup group);
  std::vector<ServerGroup> groups(bool filter = true) const;
  QString summary(const ServerGroup& group) const;
  ServerLabels labels() const { return ServerLabels(state().catalog); }
  QString sourceName(const CoreConfigData& row) const;

  // --- busy rules ---
  bool serverBusy(const CoreConfigData& row) const;
  bool sourceBusy(std::int64_t subscriptionId) const;
  bool manualGroupBusy(const ServerGroup& group) const;
  // A selection is being applied, or the connection is on its way somewhere.
  bool busy() const;

  // --- actions ---
  // Runs the action under the keys of the rows and the subscription; skipped while any of them
  // (or the subscription of one of the rows) is pending. Failures become a toast.
  QCoro::Task<void> perform(Action action, std::set<std::int64_t> ids = {},
                            std::optional<std::int64_t> sourceId = std::nullopt);
  // Runs the action, a failure as a toast with the connection failure text, a cancellation
  // silently; true when it succeeded. Never throws.
  QCoro::Task<bool> run(Action action);
  QCoro::Task<void> addServers();

  // --- selection ---
  QCoro::Task<void> choose(ServerSelection selection);
  void chooseRow(const CoreConfigData& row);
  QCoro::Task<void> connectRow(CoreConfigData row, Action onConnect);
  bool canChoose(const CoreConfigData& row) const;
  bool exitConflict(const CoreConfigData& row) const;
  bool chosen(const CoreConfigData& row) const;
  bool selected(const ServerSelection& selection) const;
  bool selectingGroup(const ServerSelection& selection) const;
  std::set<std::int64_t> runningEntries() const;
  bool canUse(const ServerGroup& group) const;
  bool canUseSelection(const ServerSelection& selection, const std::vector<CoreConfigData>& rows) const;
  std::int64_t entryCount(const ServerSelection& selection) const;
  std::optional<SelectionSummary> currentSelectionSummary() const;
  std::optional<QString> currentGroupId() const;
  bool providerSource(const SubscriptionData& subscription) const;
  bool providerRow(const CoreConfigData& row) const;
  bool providerGroup(const ServerGroup& group) const;

  // The row and the names of the servers the stored selection stands for.
  struct DisplaySelection {
    std::optional<CoreConfigData> row;
    QStringList names;
  };
  DisplaySelection displaySelection() const;

 protected:
  QCoro::Task<void> disposePageResources() override;

 private:
  void connectionChanged(const ConnectionView& view);
  void readFailed(std::exception_ptr error);
  void openStreams();
  std::optional<CoreConfigData> serverRow(std::int64_t id) const;
  bool smartFinalExit(const CoreConfigData& row) const;
  ServerGroups serverGroups() const { return ServerGroups(state().catalog, state().serverSearchQuery); }
  const AppLocalizations& texts() const { return pageUi()->texts(); }
  QCoro::Task<void> applySelection(ServerSelection selection);

  AppDatabase& db_;
  ConnectionCoordinator& coordinator_;
  PreferencesKey& preferences_;
  AppEventBus* bus_;
  std::unique_ptr<ServerAssetService> assets_;
  std::unique_ptr<ServerScreenWatches> watches_;
  bool streamsOpen_ = false;
};

}  // namespace tovik
