#pragma once

// How every editor of a connection asset (a raw configuration, a custom route, a server row)
// reads the configuration it edits and saves through the coordinator: the edited rows are
// written in the transaction that stores the configuration, and a running core is restarted
// only after the user agreed.

#include <QCoroTask>
#include <functional>

#include "service/connect/coordinator/connection_coordinator.h"

namespace tovik {

class ConnectionAssetEditing {
 public:
  struct Edit {
    ConnectionConfiguration configuration;  // as read by readForEditing, settings possibly changed
    bool affectsRuntime = true;
    std::function<QCoro::Task<bool>()> confirmReconnect;
    ConnectionCoordinator::PrepareOperation prepare;  // compiles with the unsaved edit
    ConnectionConfigDao::AssetWriter write;           // writes the edited rows
    std::function<QCoro::Task<void>(GeoDataImportCommit)> imported;
    std::function<QCoro::Task<void>()> validateAssets;
  };

  // Initialises the coordinator, refreshes its view and returns the stored configuration.
  static QCoro::Task<ConnectionConfiguration> readForEditing(ConnectionCoordinator& coordinator);

  // True when saved; false when the user declined the reconnect (nothing is written then).
  static QCoro::Task<bool> saveEditedAsset(ConnectionCoordinator& coordinator, Edit edit);
};

}  // namespace tovik
