/*
 * Compares two editor page states over all their fields. The comparison is written out because the
 * diagnostic goes through a helper, so a field added to the state must be added here too, or a
 * change in it alone compares as equal.
 */
#include "pages/advanced/config_editor/json_configuration_editor_state.h"

namespace tovik {

namespace {

// Two absent diagnostics are equal; two present ones must agree on message, offset and path.
bool sameDiagnostic(const std::optional<JsonDiagnostic>& a, const std::optional<JsonDiagnostic>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  return a->message() == b->message() && a->offset() == b->offset() && a->path() == b->path();
}

}  // namespace

bool JsonConfigurationEditorState::operator==(const JsonConfigurationEditorState& o) const {
  return loaded == o.loaded && busy == o.busy && deleting == o.deleting && error == o.error &&
         sameDiagnostic(diagnostic, o.diagnostic) && domainSuggestions == o.domainSuggestions &&
         ipSuggestions == o.ipSuggestions && sharingDataCount == o.sharingDataCount && name == o.name &&
         textRevision == o.textRevision && textBlank == o.textBlank && textUnsaved == o.textUnsaved &&
         savedName == o.savedName && savedText == o.savedText && confirmingClose == o.confirmingClose &&
         closeAllowed == o.closeAllowed && transferBusy == o.transferBusy;
}

}  // namespace tovik
