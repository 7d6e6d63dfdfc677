#pragma once

// The smart routing editor's state holder: reads the stored smart options through the smart
// routing editor service, keeps the edited copy, opens the two pickers through the window port
// and saves through the service, which asks before reconnecting a running connection.

#include <QCoroTask>
#include <memory>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "core/db/sql_executor.h"
#include "core/model/xray_routing.h"
#include "core/tools/json.h"
#include "pages/connect/routing/smart/smart_routing_editor_state.h"
#include "pages/shared/page_cubit.h"
#include "service/connect/coordinator/connection_coordinator.h"

namespace tovik {

class SmartRoutingEditorController : public PageCubit<SmartRoutingEditorState> {
  Q_OBJECT

 public:
  SmartRoutingEditorController(SqlExecutor& database, ConnectionCoordinator& coordinator, PageUi& ui,
                               SmartRoutingEditorService::Dependencies dependencies = {});

  QCoro::Task<void> load();
  // Replaces one key of the edited options (its JSON form); ignored while busy or before a load.
  void updateOption(const std::string& key, Json value);
  QCoro::Task<void> chooseRegions();
  QCoro::Task<void> chooseFinalExit();
  QCoro::Task<void> save();

  std::vector<XrayRoutingRule> rulesFor(const std::string& tag) const;
  std::int64_t effectiveEntryCount() const;
  // The ids of the servers that already carry the traffic in: the chosen single server.
  std::vector<std::int64_t> entryIds() const;
  QString vpnPath() const;
  QString directPreview() const;
  QString blockPreview() const;
  QString regionsSummary() const;

 private:
  const AppLocalizations& texts() const { return pageUi()->texts(); }
  // The draft with one key replaced; a value the options refuse is a format error.
  SmartRoutingSettings withKey(const std::string& key, Json value) const;
  void showUnavailable();

  // Shared with the service's running calls, which may outlive a closed holder.
  std::shared_ptr<SmartRoutingEditorService> service_;
};

}  // namespace tovik
