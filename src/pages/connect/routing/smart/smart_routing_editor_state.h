#pragma once

// What the smart routing editor shows: the options as last read (with the regions the installed
// routing data supports and the names of the selection and the final exit), the options being
// edited, the final exit's name, the error line and whether a load or a save is running.

#include <QString>
#include <optional>

#include "service/connect/routing/smart/smart_routing_editor_service.h"
#include "service/connect/smart_routing_settings.h"

namespace tovik {

bool sameDraft(const SmartRoutingEditorDraft& a, const SmartRoutingEditorDraft& b);

struct SmartRoutingEditorState {
  // None until a load succeeded.
  std::optional<SmartRoutingEditorDraft> original;
  SmartRoutingSettings draft;
  std::optional<QString> finalExitName;
  std::optional<QString> error;
  bool busy = true;

  bool operator==(const SmartRoutingEditorState& other) const {
    const bool originals =
        original.has_value() == other.original.has_value() && (!original || sameDraft(*original, *other.original));
    return originals && draft == other.draft && finalExitName == other.finalExitName && error == other.error &&
           busy == other.busy;
  }
};

}  // namespace tovik
