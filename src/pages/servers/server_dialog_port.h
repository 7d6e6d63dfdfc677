#pragma once

// The dialogs the servers holder asks through, besides its window port: the destructive
// confirmation with its warning panel, the update failure report, the raw-copy name, the
// move-to-group choice, the server menu and the format question of a subscription. The page
// fills them with its real dialogs; tests answer from a script. An empty member falls back to
// the window port's plain confirmation (or to "no answer").

#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "pages/servers/server_action_rules.h"

namespace tovik {

class ServersController;

struct DestructiveConfirmation {
  QString title;
  QString message;
  QString warning;
  QString confirmLabel;
  bool operator==(const DestructiveConfirmation&) const = default;
};

struct SourceUpdateFailure {
  QString name;
  QString message;
  bool serversKept = true;
  bool operator==(const SourceUpdateFailure&) const = default;
};

struct ServerMenuRequest {
  QString name;
  QString groupName;
  bool providerRow = false;
  bool manualServer = false;
};

struct ManualGroupOption {
  std::int64_t id = 0;
  QString name;
};

// What the actions dialog of a manual group answers, in the order it offers them.
enum class ManualGroupAction { rename, dissolve, remove };

// The chosen group; none for "Ungrouped".
struct ManualGroupTarget {
  std::optional<std::int64_t> id;
};

struct ServerDialogPort {
  std::function<QCoro::Task<bool>(DestructiveConfirmation)> confirmDestructive;
  std::function<QCoro::Task<void>(SourceUpdateFailure)> showUpdateFailure;
  std::function<QCoro::Task<std::optional<QString>>(QString proposedName)> askRawCopyName;
  std::function<QCoro::Task<std::optional<ManualGroupTarget>>(std::vector<ManualGroupOption>,
                                                              std::optional<std::int64_t>)>
      askMoveTarget;
  std::function<QCoro::Task<std::optional<ServerAction>>(ServerMenuRequest)> showServerMenu;
  // Whether a provider-format subscription may become an ordinary one.
  std::function<QCoro::Task<bool>(QString name)> confirmOrdinary;
  // A manual group's name: a new one (no current name) or a rename; the trimmed, non-blank
  // name, or none when dismissed.
  std::function<QCoro::Task<std::optional<QString>>(std::optional<QString> currentName)> askManualGroupName;
  // The actions of the named manual group; none when dismissed.
  std::function<QCoro::Task<std::optional<ManualGroupAction>>(QString groupName)> askManualGroupAction;
  // The "Updates and sources" dialog over the holder's state; ends when it closes.
  std::function<QCoro::Task<void>(ServersController& servers)> showSources;
};

}  // namespace tovik
