#pragma once

// The holder of the server editor: loads one manually added server's outbound as JSON, saves
// it back through the asset service (which asks before reconnecting a connection that uses the
// server), and guards unsaved changes when the page is left.

#include <QCoroTask>
#include <cstdint>
#include <memory>
#include <optional>

#include "pages/servers/editor/server_editor_state.h"
#include "pages/shared/page_cubit.h"
#include "pages/shared/widgets/json_editing_controller.h"

namespace tovik {

class ServerEditorController : public PageCubit<ServerEditorPageState> {
  Q_OBJECT

 public:
  ServerEditorController(std::int64_t serverId, ServerAssetService::Dependencies services, PageUi& ui);
  ~ServerEditorController() override;

  std::int64_t serverId() const { return serverId_; }
  JsonEditingController& jsonField() { return *jsonField_; }

  QCoro::Task<void> load();
  QCoro::Task<void> save();
  // Whether the page may close now; asks when there are unsaved changes.
  QCoro::Task<bool> confirmClose();
  // Close on the user's request (Cancel, Back, Esc).
  QCoro::Task<void> closePage();

 protected:
  QCoro::Task<void> disposePageResources() override;

 private:
  void textChanged();
  // The one place that closes the page, with the server id after a save.
  void finishClose(std::optional<std::int64_t> result);

  std::int64_t serverId_;
  std::unique_ptr<ServerAssetService> assets_;
  std::unique_ptr<JsonEditingController> jsonField_;
  int generation_ = 0;
};

}  // namespace tovik
