#pragma once

// The state holder of the editor of one standard custom route: loads the route (or a new one
// with a free default name), keeps the edited values, checks the name, edits the ordered rule
// list (each rule on the rule page), imports a route from a transferred configuration, and
// saves or deletes it through the custom routing editor service, which asks before it
// reconnects a running connection.

#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/async/completion.h"
#include "core/db/sql_executor.h"
#include "pages/connect/routing/custom/custom_routing_editor_state.h"
#include "pages/shared/page_cubit.h"
#include "pages/shared/transfer/configuration_transfer_controller.h"
#include "service/connect/coordinator/connection_coordinator.h"
#include "service/connect/routing/custom/editor/custom_routing_editor_service.h"
#include "service/connect/routing/custom/routing_profile_state.h"

namespace tovik {

class CustomRoutingEditorController : public PageCubit<CustomRoutingEditorState> {
  Q_OBJECT

 public:
  // Opens the rule page with a rule (none: a new one); the rule it returned, none when left.
  using OpenRule = std::function<QCoro::Task<std::optional<RoutingRuleState>>(std::optional<RoutingRuleState>)>;

  struct Dependencies {
    CustomRoutingEditorService::Dependencies service;
    // The window's side of import and export (the page gives the real one).
    ConfigurationTransferUi transferUi;
    // Default: the rule page through the window port.
    OpenRule openRule;
  };

  CustomRoutingEditorController(SqlExecutor& database, ConnectionCoordinator& coordinator,
                                ConfigurationTransferService& transfer, std::optional<std::int64_t> routeId, PageUi& ui,
                                Dependencies dependencies = {});
  ~CustomRoutingEditorController() override;

  std::optional<std::int64_t> routeId() const { return routeId_; }
  ConfigurationTransferController& transfer() { return *transfer_; }

  QCoro::Task<void> load();

  std::optional<QString> nameError() const;
  // The stored routes, plus this one when it is new.
  int routeCount() const;
  RoutingProfileState profileState() const;
  // The route as it would be saved, none while it does not validate.
  std::optional<RoutingProfileState> previewState() const;

  void setName(const QString& name);
  void setEntryCount(std::int64_t count);
  void setSelection(RoutingSelectionSettings selection);
  void setDns(RoutingDnsSettings dns);
  void setSniffing(RoutingSniffingSettings sniffing);
  void setFakeDns(bool on);
  void setFragment(bool on);

  void reorder(std::size_t from, std::size_t to);
  void deleteRule(std::size_t position);
  // Opens the rule at the position (none: a new rule) and takes back what the rule page returns.
  QCoro::Task<void> editRule(std::optional<std::size_t> position = std::nullopt);

  QString ruleName(std::size_t position) const;
  QString ruleSummary(std::size_t position) const;
  QString ruleAction(std::size_t position) const;

  // Replaces the edited route by an imported document; its failures reach the import.
  void replaceTemplate(const std::string& documentText, const std::string& name);

  QCoro::Task<void> save();
  QCoro::Task<void> remove();

 protected:
  QCoro::Task<void> disposePageResources() override;

 private:
  const AppLocalizations& texts() const { return pageUi()->texts(); }
  void replaceProfileState(const RoutingProfileState& profile, const QString& name);
  std::uint64_t freshKey() { return ++lastKey_; }
  std::vector<std::uint64_t> freshKeys(std::size_t count);
  void transferChanged();

  std::optional<std::int64_t> routeId_;
  ConnectionCoordinator* coordinator_;
  std::shared_ptr<CustomRoutingEditorService> service_;
  OpenRule openRule_;
  std::unique_ptr<ConfigurationTransferController> transfer_;
  // Set while the service still runs a save, which may outlive the page: the transfer (and its
  // pending import) is closed only after it.
  std::shared_ptr<Completion> saveRunning_;
  std::uint64_t lastKey_ = 0;
};

}  // namespace tovik
