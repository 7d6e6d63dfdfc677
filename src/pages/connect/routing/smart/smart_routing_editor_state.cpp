/*
 * Compares two loaded drafts by encoded configuration, region maps and both names, so the state's
 * equality can spot an unchanged reload.
 */
#include "pages/connect/routing/smart/smart_routing_editor_state.h"

namespace tovik {

bool sameDraft(const SmartRoutingEditorDraft& a, const SmartRoutingEditorDraft& b) {
  return a.configuration.encode() == b.configuration.encode() && a.catalog.domainMap() == b.catalog.domainMap() &&
         a.catalog.ipMap() == b.catalog.ipMap() && a.selectionName == b.selectionName &&
         a.finalExitName == b.finalExitName;
}

}  // namespace tovik
