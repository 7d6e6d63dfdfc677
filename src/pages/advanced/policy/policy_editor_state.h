#pragma once

// What every page that edits the platform policy shows: the draft being edited, whether a load
// or save runs, the text of the error panel, the tunnel DNS problem under one field, the
// connection phase, and the extra lists of the interface, Android and Apple pages.

#include <QMap>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "core/bridge/native/bridge_records.h"
#include "pages/advanced/policy/tunnel_destination.h"
#include "service/advanced/platform_policy/tunnel_dns_validation.h"
#include "service/advanced/policy_editor/policy_editor_draft.h"
#include "service/advanced/tunnel/outbound_interface_option.h"
#include "service/connect/view/connection_view.h"

namespace tovik {

// A refused tunnel DNS value: the field and the policy's message.
struct TunnelDnsFailure {
  TunnelDnsField field = TunnelDnsField::ipv4;
  QString message;
  bool operator==(const TunnelDnsFailure&) const = default;
};

struct PolicyEditorPageState {
  std::optional<PolicyEditorDraft> draft;
  bool busy = false;
  std::optional<TunnelDestination> loadingDestination;
  std::optional<QString> error;
  std::optional<TunnelDnsFailure> dnsFailure;
  QMap<QString, QString> androidAppNames;  // package name to app name
  ConnectionPhase phase = ConnectionPhase::disconnected;
  std::optional<AppleVpnCapabilities> appleCapabilities;
  bool appleCapabilitiesLoading = false;
  std::vector<OutboundInterfaceOption> interfaces;
  bool interfacesLoading = true;
  bool interfacesFailed = false;

  bool operator==(const PolicyEditorPageState& other) const;
};

// Deep comparison of two drafts: the configuration they were loaded from and the edited map.
bool sameDraft(const std::optional<PolicyEditorDraft>& a, const std::optional<PolicyEditorDraft>& b);

}  // namespace tovik
