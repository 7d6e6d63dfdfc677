#pragma once

// The first-run wizard's state: the step shown, the guard of the running operation and the
// choices made so far. A modified copy is built with `with` and the two clearing flags.

#include <QString>
#include <QStringList>
#include <optional>

#include "service/manager/setup/setup_failure.h"
#include "service/manager/setup/setup_service.h"

namespace tovik {

enum class SetupAction { privacy, acceptPrivacy, back, chooseInterface, chooseRegion, finish, retry };

struct SetupPageState {
  SetupStep step = SetupStep::welcome;
  bool busy = true;  // the first load runs at once
  std::optional<SetupAction> activeAction;
  bool localReady = false;
  QString interfaceName;
  // None: untouched (what is stored stays); empty: no direct region; else one region code.
  std::optional<QStringList> regions;
  std::optional<SetupFailure> failure;

  bool ready(bool requiresInterface) const { return localReady && (!requiresInterface || !interfaceName.isEmpty()); }

  // A control bound to `action` acts unless an operation runs that is not another action's.
  bool enables(SetupAction action) const { return !(busy && (!activeAction || *activeAction == action)); }
  bool showsProgressLine() const { return busy && !activeAction; }

  bool operator==(const SetupPageState&) const = default;
};

}  // namespace tovik
