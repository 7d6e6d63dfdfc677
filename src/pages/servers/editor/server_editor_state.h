#pragma once

// The server editor's state: the loaded row with its last saved text, the editor's text, and
// the flags that keep saving, the discard question and closing apart.

#include <QString>
#include <optional>

#include "core/errors/errors.h"
#include "service/servers/assets/server_asset_service.h"

namespace tovik {

struct ServerEditorPageState {
  std::optional<ServerEditDraft> draft;
  QString jsonText;
  bool busy = false;
  bool loading = true;
  bool confirmingClose = false;
  // The editor itself closes the page: nothing asks any more.
  bool closeAllowed = false;
  std::optional<QString> error;
  std::optional<JsonDiagnostic> diagnostic;

  // The text differs from the loaded (or last saved) one.
  bool dirty() const;
  // The page may go without asking.
  bool canPop() const;
  std::optional<QString> name() const;
  // Save is offered.
  bool canSave() const;

  bool operator==(const ServerEditorPageState& other) const;
};

}  // namespace tovik
