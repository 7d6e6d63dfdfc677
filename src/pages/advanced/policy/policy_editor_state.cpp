/*
 * Compares page states and drafts by content, so separately loaded copies with the same values
 * count as equal.
 */
#include "pages/advanced/policy/policy_editor_state.h"

namespace tovik {

bool sameDraft(const std::optional<PolicyEditorDraft>& a, const std::optional<PolicyEditorDraft>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  // The configurations are encoded only when the policy maps already match.
  return a->policy == b->policy && a->configuration.encode() == b->configuration.encode();
}

// The fields are listed by hand: one left out here would let states differing only in it compare
// equal.
bool PolicyEditorPageState::operator==(const PolicyEditorPageState& o) const {
  return sameDraft(draft, o.draft) && busy == o.busy && loadingDestination == o.loadingDestination &&
         error == o.error && dnsFailure == o.dnsFailure && androidAppNames == o.androidAppNames && phase == o.phase &&
         appleCapabilities == o.appleCapabilities && appleCapabilitiesLoading == o.appleCapabilitiesLoading &&
         interfaces == o.interfaces && interfacesLoading == o.interfacesLoading &&
         interfacesFailed == o.interfacesFailed;
}

}  // namespace tovik
