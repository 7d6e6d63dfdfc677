#pragma once

// The state holder of every server screen and of the connect page's home list: it mirrors the
// catalogue, the raw configurations, the stored connection configuration, the custom routes and
// the connection view, keeps the search text and the collapsed groups, runs the user's actions
// under pending keys (one per server row, subscription and manual group, so that two actions
// never run on the same thing at once), and chooses what the connection uses.

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "core/db/app_database.h"
#include "core/preferences/preferences_key.h"
#include "pages/routes/app_route_list.h"
#include "pages/routes/declared_route_extras.h"
#include "pages/servers/server_action_rules.h"
#include "pages/servers/server_dialog_port.h"
#include "pages/servers/server_group.h"
#include "pages/servers/server_labels.h"
#include "pages/servers/servers_page_state.h"
#include "pages/shared/page_cubit.h"
#include "service/connect/coordinator/connection_coordinator.h"
#include "service/servers/assets/server_asset_service.h"

namespace tovik {

class AppEventBus;
class PingService;
class ServerScreenWatches;
class SubscriptionService;
struct DiagnosticReportFile;
struct SharePageParams;

// The first page of the add-servers flow, with no text to import.
inline PageRoute<ServersImportParams> serversImportRoute() {
  return pageRoute<ServersImportParams>(AppPageDestination::serversImport);
}

// The page of one group, opened on narrow windows.
inline PageRoute<ServerGroupParams> serverGroupRoute() {
  return pageRoute<ServerGroupParams>(AppPageDestination::serverGroup);
}

// The two lines of the "Current selection" block.
struct SelectionSummary {
  QString title;
  QString detail;
  bool operator==(const SelectionSummary&) const = default;
};

// The services the actions reach besides the ones every screen needs; an empty member makes
// its actions do nothing (the selection and the lists work without them).
struct ServersServices {
  SubscriptionService* subscriptions = nullptr;
  PingService* ping = nullptr;
  // Writes a subscription's diagnostics report; default: the application's report.
  std::function<QCoro::Task<DiagnosticReportFile>(SubscriptionData)> diagnostics;
  ServerDialogPort dialogs;
  std::function<QDateTime()> now;  // default: the local clock
};

class ServersController : public PageCubit<ServersPageState> {
  Q_OBJECT

 public:
  using Action = std::function<QCoro::Task<void>()>;

  using Services = ServersServices;

  // bus: the source of the catalogue's sort order (none: the default order).
  ServersController(AppDatabase& database, ConnectionCoordinator& coordinator, PreferencesKey& preferences,
                    AppEventBus* bus, PageUi& ui, Services services = {}, QObject* parent = nullptr);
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
  // The window's texts.
  const AppLocalizations& texts() const { return pageUi()->texts(); }
  // The event bus the holder follows (none in some tests): its `downloading` flag.
  AppEventBus* eventBus() const { return bus_; }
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

  // --- browsing and sort order ---
  // Makes the group the browser's active one; on a narrow window also opens the group's page
  // and waits until it closes.
  QCoro::Task<void> browse(ServerGroup group, bool narrow);
  // Stores the lists' sort order and re-sorts at once; nothing while a change is being saved
  // or when the order is the current one. A failure is a toast.
  QCoro::Task<void> setSortOrder(ServerSortOrder order);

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
  bool canUseSelection(const ServerSelection& selection, const ServerList& rows) const;
  std::int64_t entryCount(const ServerSelection& selection) const;
  std::optional<SelectionSummary> currentSelectionSummary() const;
  std::optional<QString> currentGroupId() const;
  bool providerSource(const SubscriptionData& subscription) const;
  bool providerRow(const CoreConfigData& row) const;
  bool providerGroup(const ServerGroup& group) const;

  // --- server and subscription actions ---
  QCoro::Task<void> serverAction(CoreConfigData row, ServerAction action);
  // closeCallingDialog: the calling screen is a dialog (the sources dialog), which closes before
  // a failed update's error dialog opens.
  QCoro::Task<void> sourceAction(SubscriptionData subscription, SourceAction action,
                                 std::function<void()> closeCallingDialog = {});
  // Deletes rows or a subscription after the confirmation the deletion preview labels; true
  // once they are deleted.
  QCoro::Task<bool> remove(QString name, std::set<std::int64_t> ids = {},
                           std::optional<std::int64_t> sourceId = std::nullopt);
  QCoro::Task<void> reinstall(SubscriptionData subscription);
  QCoro::Task<void> moveServer(CoreConfigData row);
  QCoro::Task<void> shareAsset(SharePageParams params);
  void setSourceError(std::int64_t subscriptionId, std::optional<QString> text);
  // The age of the subscription's last check.
  QString sourceCheckedLabel(const QDateTime& checked) const;
  // The local time the usage views and labels are drawn at.
  QDateTime clockNow() const;
  QCoro::Task<void> openSupportUrl(QString text);
  QCoro::Task<void> shareDiagnostics(SubscriptionData subscription);
  QCoro::Task<void> toggleFavorite(CoreConfigData row);
  // Stores whether the subscription's colours and logo are used while it is in use; the
  // catalogue then delivers the change.
  QCoro::Task<void> setAppearanceEnabled(SubscriptionData subscription, bool enabled);
  QCoro::Task<void> refreshAllSources();
  // The server menu of a row; the chosen action runs before it completes.
  QCoro::Task<void> openServerMenu(CoreConfigData row);
  // Pushes the subscription's details page over this holder, with the actions it runs (by
  // default those the page that owns this holder handed to setDetailActions).
  QCoro::Task<void> openSourceDetails(SubscriptionData subscription,
                                      std::shared_ptr<const ServerDetailActions> actions = nullptr);
  // The details pages' actions, made by the page above this holder (the details component builds
  // on this one, so the holder cannot make them itself).
  void setDetailActions(std::shared_ptr<const ServerDetailActions> actions) { detailActions_ = std::move(actions); }

  // --- manual groups, order and sources ---
  // Asks for a name and appends a new manual group, which becomes the active group.
  QCoro::Task<void> createManualGroup();
  // The actions of a manual group (rename, dissolve, delete with its servers). The answer is
  // true when the group went and `closeAfterDeletion` asks the page opened for it to close:
  // that page borrows this holder, so it closes itself on this answer.
  QCoro::Task<bool> openManualGroupMenu(ServerGroup group, bool closeAfterDeletion = false);
  // The order page for the servers of a manual group (the ungrouped servers included).
  QCoro::Task<void> openServerOrder(ServerGroup group);
  // The order page for the manual groups themselves.
  QCoro::Task<void> openGroupOrder();
  // The "Updates and sources" dialog.
  QCoro::Task<void> openSources();

  // --- latency tests ---
  bool canTest(const CoreConfigData& row) const;
  bool testingGroup(const QString& groupId) const;
  bool cancellingGroup(const QString& groupId) const;
  // Marks the group's tests as cancelling and stops their running batches.
  void cancelTest(const QString& groupId);
  // Whether the screen a test was started from is the one the user sees; a group's page or a
  // details page lies above the page that owns this holder. None: the owning page.
  using ScreenShown = std::function<bool()>;
  QCoro::Task<void> test(std::vector<CoreConfigData> rows, std::optional<QString> groupId = std::nullopt,
                         ScreenShown screenShown = {});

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
  void markReadyOnceLoaded();
  std::optional<CoreConfigData> serverRow(std::int64_t id) const;
  bool smartFinalExit(const CoreConfigData& row) const;
  ServerGroups serverGroups() const { return ServerGroups(state().catalog, state().serverSearchQuery); }
  QCoro::Task<void> applySelection(ServerSelection selection);
  QCoro::Task<void> updateSource(SubscriptionData subscription, std::function<void()> closeCallingDialog);
  QCoro::Task<bool> confirmOrdinary(QString name);
  QCoro::Task<bool> confirmDestructive(DestructiveConfirmation confirmation);
  QCoro::Task<bool> confirmManualTest(const ScreenShown& screenShown);
  QCoro::Task<bool> manualGroupAction(ServerGroup group, Action action);
  void manualGroupRemoved(const ServerGroup& group);

  AppDatabase& db_;
  ConnectionCoordinator& coordinator_;
  PreferencesKey& preferences_;
  AppEventBus* bus_;
  std::unique_ptr<ServerAssetService> assets_;
  std::unique_ptr<ServerScreenWatches> watches_;
  bool streamsOpen_ = false;
  bool configurationRead_ = false;
  bool catalogArrived_ = false;
  Services services_;
  bool testConfirmationOpen_ = false;
  std::uint64_t nextTestToken_ = 0;
  std::map<std::uint64_t, CancellationSignal> testSignals_;
  std::shared_ptr<const ServerDetailActions> detailActions_;
};

}  // namespace tovik
