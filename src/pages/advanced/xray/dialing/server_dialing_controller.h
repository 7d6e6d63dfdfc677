#pragma once

// The server dialing page's holder: how proxy server names are resolved and whether IPv4 and
// IPv6 connections race (available only with IPv6 and the system or dual-stack strategy). A
// policy holder without a draft: it loads one at once, and saves without an outbound interface.

#include "pages/advanced/policy/policy_editor_controller.h"
#include "service/connect/server_dialing_settings.h"

namespace tovik {

class ServerDialingController : public PolicyEditorController {
  Q_OBJECT

 public:
  ServerDialingController(PolicyEditorContext context, PageUi& ui);

  ServerDialingSettings dialing() const;
  bool happyEyeballsAvailable() const;
  void setDomainStrategy(std::optional<ServerDomainStrategy> strategy);
  void setHappyEyeballs(bool enabled);

  bool plainSaveLabel() const override { return true; }
};

}  // namespace tovik
