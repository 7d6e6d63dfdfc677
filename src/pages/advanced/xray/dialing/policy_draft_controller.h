#pragma once

// The shared holder of the server dialing and LAN proxy pages: a draft of the platform policy,
// edited in place and saved through the policy editor service, which asks before a change
// restarts the running tunnel. The page closes with true after a save.

#include <QString>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "core/db/sql_executor.h"
#include "core/tools/json.h"
#include "pages/shared/page_cubit.h"
#include "service/advanced/policy_editor/policy_editor_service.h"
#include "service/connect/view/connection_view.h"

namespace tovik {

class ConnectionCoordinator;

struct PolicyDraftPageState {
  std::optional<PolicyEditorDraft> draft;
  bool busy = true;  // a load or a save runs
  std::exception_ptr error;
  // A refusal of this page's own, shown under its field instead of the error panel.
  std::optional<QString> fieldError;
  ConnectionPhase phase = ConnectionPhase::disconnected;
  int revision = 0;  // drafts have no cheap equality: every edit is a new revision

  bool runtimeBusy() const;
  bool operator==(const PolicyDraftPageState& o) const {
    return draft.has_value() == o.draft.has_value() && busy == o.busy && error == o.error &&
           fieldError == o.fieldError && phase == o.phase && revision == o.revision;
  }
};

class PolicyDraftController : public PageCubit<PolicyDraftPageState> {
  Q_OBJECT

 public:
  struct Services {
    SqlExecutor* database = nullptr;
    ConnectionCoordinator* coordinator = nullptr;
    std::function<QCoro::Task<int>()> reservedPort;  // the local API's port
  };

  PolicyDraftController(Services services, PageUi& ui);

  virtual QCoro::Task<void> load();
  // Sets one value of a policy section.
  void update(const std::string& key, Json value, const std::string& section);
  // Stores the draft; true when it was applied (the page then closes with true when `pop`).
  QCoro::Task<bool> save(bool pop = true);

 protected:
  PolicyEditorService& editor() { return *editor_; }
  Services services_;

 private:
  std::unique_ptr<PolicyEditorService> editor_;
};

}  // namespace tovik
