#pragma once

// The two operations through which screens drive the connection: one runs a connection
// operation and turns its failure into feedback (cancellations stay silent); the other changes
// fields of the stored connection settings, asks before it reconnects a running connection,
// and hands the change to the coordinator.

#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>

#include "core/db/connection_config_dao.h"
#include "core/tools/json.h"
#include "service/connect/connection_configuration.h"

namespace tovik {

class ConnectionCoordinator;

struct ConnectionChangeOptions {
  bool affectsRuntime = true;
  bool confirmReconnect = true;
  bool rethrowErrors = false;
  ConnectionConfigDao::AssetWriter writeAssets;
};

class ConnectionActions {
 public:
  using Action = std::function<QCoro::Task<void>()>;
  using Naming = std::function<QString(const ConnectionSettings& settings)>;
  // Asks whether to apply and reconnect, naming what will be used; true only for yes.
  using ReconnectQuestion = std::function<QCoro::Task<bool>(QWidget* context, QString name)>;

  // True when the action completed; false when it failed and the failure was reported (a toast
  // while `context` lives) or ignored (a cancellation). With `rethrowErrors` the failure
  // reaches the caller unchanged and nothing is shown.
  static QCoro::Task<bool> runConnectionAction(QWidget* context, ConnectionCoordinator& coordinator, Action action,
                                               bool rethrowErrors = false);

  // The stored configuration after the change, the unchanged one when the change changes
  // nothing, or none when nothing was applied (declined, page gone, failed).
  static QCoro::Task<std::optional<ConnectionConfiguration>> applyConnectionChange(
      QWidget* context, ConnectionCoordinator& coordinator, Json change, Naming naming,
      std::function<QCoro::Task<void>()> validateAssets = {}, ConnectionChangeOptions options = {});

  // The HTTP client's cancel, an AppFailure coded "cancelled", or a failure whose connection
  // reason is "cancelled".
  static bool isCancellation(const std::exception_ptr& error);

  // The apply-and-reconnect question; the dialog of the connect screens by default.
  static void setReconnectQuestion(ReconnectQuestion question);
};

// "Apply this change?" with the reconnect notice, "Will use: <name>", Cancel and "Apply and
// reconnect"; true only for the latter.
QCoro::Task<bool> showApplyAndReconnectDialog(QWidget* context, QString name);

}  // namespace tovik
