#pragma once

// The policy screens' working copy: the configuration as loaded (never changed; its canonical
// text is the expected configuration of the save) and the policy document being edited.

#include "core/tools/json.h"
#include "service/connect/connection_configuration.h"

namespace tovik {

struct PolicyEditorDraft {
  ConnectionConfiguration configuration;
  Json policy;  // edited in place by the screens

  // The policy starts as a deep copy of the given document, or of the loaded configuration's.
  explicit PolicyEditorDraft(ConnectionConfiguration loaded, std::optional<Json> edited = std::nullopt)
      : configuration(std::move(loaded)), policy(edited ? *edited : configuration.policy.toJson()) {}

  PolicyEditorDraft copy() const { return PolicyEditorDraft(configuration, policy); }
  bool hasChanges() const { return policy != configuration.policy.toJson(); }
};

}  // namespace tovik
