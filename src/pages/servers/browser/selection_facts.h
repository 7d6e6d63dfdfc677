#pragma once

// What the browser shows of the current selection: the group it belongs to (the active group
// until the user opens another) and the "Current selection" block. Finding the servers an
// automatic selection stands for walks every server, which with many servers takes longer than
// a frame, so these are read off the UI thread from a copy of what the holder last had. The
// rules are the servers holder's (its current group and selection summary).

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "pages/servers/servers_controller.h"

namespace tovik {

struct SelectionInputs {
  ServerCatalog catalog;
  ConnectionSettings settings;
  ConnectionView view;
  std::int64_t entries = 0;  // the entry servers the selection needs
  std::shared_ptr<const AppLocalizations> texts;
};

struct SelectionFacts {
  std::optional<QString> groupId;
  std::optional<SelectionSummary> summary;
};

SelectionInputs selectionInputs(const ServersController& controller);
// Safe on any thread: it reads only the copies it is given.
SelectionFacts readSelectionFacts(const SelectionInputs& inputs);

}  // namespace tovik
