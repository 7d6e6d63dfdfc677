#pragma once

// The final-exit picker's state holder: the live server catalogue, the search, the choice on the
// page, and whether the connection is between phases (then nothing can be chosen).

#include <QCoroTask>
#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "pages/connect/routing/exit_picker/server_exit_picker_routes.h"
#include "pages/servers/server_group.h"
#include "pages/shared/page_cubit.h"
#include "service/connect/view/connection_view.h"
#include "service/servers/catalog/server_catalog.h"

namespace tovik {

class ServerCatalogWatch;

struct ServerExitPickerState {
  ServerCatalog catalog = ServerCatalog();
  QString query;
  std::optional<std::int64_t> selectedId;
  bool ready = false;
  bool failed = false;
  bool busy = false;

  bool operator==(const ServerExitPickerState& other) const {
    return catalog.sameSnapshot(other.catalog) && query == other.query && selectedId == other.selectedId &&
           ready == other.ready && failed == other.failed && busy == other.busy;
  }
};

// Nothing can be chosen while a connection is being started or stopped.
bool exitPickerBusy(ConnectionPhase phase);

class ServerExitPickerController : public PageCubit<ServerExitPickerState> {
  Q_OBJECT

 public:
  ServerExitPickerController(AppDatabase& database, ConnectionCoordinator& coordinator, ServerExitPickerParams params,
                             PageUi& ui, AppEventBus* bus = nullptr,
                             std::chrono::milliseconds catalogWindow = std::chrono::milliseconds(250));
  ~ServerExitPickerController() override;

  // Follows the catalogue (once) and shows the content; run again by Retry.
  void initialize();
  void searchChanged(const QString& text);
  // A server, or none for no additional exit.
  void selectDraft(std::optional<std::int64_t> id);
  void complete();

  // The stored proxy servers that can carry the exit, in catalogue order.
  ServerList servers() const;
  bool canSelect(const CoreConfigData& row) const;
  bool isEntry(std::int64_t id) const;
  std::vector<ServerGroup> selectionGroups() const;
  bool canFinish() const;
  // A server of the catalogue by this id that can be chosen now.
  bool choosable(std::int64_t id) const;
  // "outbound · VLESS · Entry server", with the latency or "Temporarily unavailable" otherwise.
  QString subtitle(const CoreConfigData& row) const;
  QString displayName(const CoreConfigData& row) const;

 protected:
  QCoro::Task<void> disposePageResources() override;

 private:
  void followView(const ConnectionView& view);

  AppDatabase& database_;
  ConnectionCoordinator& coordinator_;
  ServerExitPickerParams params_;
  AppEventBus* bus_;
  std::chrono::milliseconds window_;
  std::unique_ptr<ServerCatalogWatch> watch_;
};

}  // namespace tovik
