#pragma once

namespace tovik {

// Which document a JSON editor holds: a complete configuration, one outbound, a custom routing
// document or an advanced routing template (the last two are the routing kinds).
enum class JsonEditorKind { raw, outbound, customRouting, advancedRouting };

inline bool isRoutingKind(JsonEditorKind kind) {
  return kind == JsonEditorKind::customRouting || kind == JsonEditorKind::advancedRouting;
}

}  // namespace tovik
