/*
 * Wraps an edit around the coordinator: one call reads the current configuration, the other turns
 * the finished edit into apply options and hands it over.
 */
#include "service/connect/coordinator/connection_asset_editing.h"

namespace tovik {

QCoro::Task<ConnectionConfiguration> ConnectionAssetEditing::readForEditing(ConnectionCoordinator& coordinator) {
  co_await coordinator.initialize();
  co_await coordinator.refresh();
  co_return co_await coordinator.configuration();
}

QCoro::Task<bool> ConnectionAssetEditing::saveEditedAsset(ConnectionCoordinator& coordinator, Edit edit) {
  const bool reconnect = edit.affectsRuntime && coordinator.view().phase == ConnectionPhase::connected;
  if (reconnect) {
    bool agreed = false;
    if (edit.confirmReconnect) agreed = co_await edit.confirmReconnect();
    // An edit without a confirmReconnect callback counts as declined while connected.
    if (!agreed) co_return false;
  }
  ConnectionApplyOptions options;
  options.expectedConfiguration = edit.configuration.encode();
  options.affectsRuntime = edit.affectsRuntime;
  // True only after the user agreed. If the tunnel comes up between this check and the command,
  // apply fails with reconnectRequired instead of restarting it unasked.
  options.allowReconnect = reconnect;
  options.imported = std::move(edit.imported);
  options.validateAssets = std::move(edit.validateAssets);
  if (edit.prepare) options.prepare = std::move(edit.prepare);
  options.writeAssets = std::move(edit.write);
  const ConnectionConfiguration configuration = edit.configuration;
  co_await coordinator.apply(configuration, std::move(options));
  co_return true;
}

}  // namespace tovik
