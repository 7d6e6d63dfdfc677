/*
 * Finds the highlighted rule by its key rather than by a stored position, and compares two states
 * field by field.
 */
#include "pages/connect/routing/custom/custom_routing_editor_state.h"

namespace tovik {

std::optional<std::size_t> CustomRoutingEditorState::selectedIndex() const {
  // A key that matches no rule, such as one whose rule is gone, gives none just as a missing key
  // does.
  if (!selectedRuleKey) return std::nullopt;
  for (std::size_t i = 0; i < ruleKeys.size(); ++i) {
    if (ruleKeys[i] == *selectedRuleKey) return i;
  }
  return std::nullopt;
}

bool CustomRoutingEditorState::operator==(const CustomRoutingEditorState& other) const {
  // The presence check comes first, so other.original is only read when both sides hold a draft;
  // two absent drafts are equal.
  const bool originals =
      original.has_value() == other.original.has_value() &&
      (!original || (original->row == other.original->row && original->configuration == other.original->configuration));
  return originals && profiles == other.profiles && name == other.name && rules == other.rules &&
         ruleKeys == other.ruleKeys && selectedRuleKey == other.selectedRuleKey && entryCount == other.entryCount &&
         dns == other.dns && sniffing == other.sniffing && selection == other.selection && fakeDns == other.fakeDns &&
         fragmentOutbound == other.fragmentOutbound && processing == other.processing &&
         transferBusy == other.transferBusy && saving == other.saving && deleting == other.deleting &&
         error == other.error;
}

}  // namespace tovik
