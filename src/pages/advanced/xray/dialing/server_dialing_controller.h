#pragma once

// The server dialing page's holder: how proxy server names are resolved and whether IPv4 and
// IPv6 connections race (available only with IPv6 and the system or dual-stack strategy).

#include "pages/advanced/xray/dialing/policy_draft_controller.h"
#include "service/connect/server_dialing_settings.h"

namespace tovik {

class ServerDialingController : public PolicyDraftController {
  Q_OBJECT

 public:
  ServerDialingController(Services services, PageUi& ui);

  ServerDialingSettings dialing() const;
  bool happyEyeballsAvailable() const;
  void setDomainStrategy(std::optional<ServerDomainStrategy> strategy);
  void setHappyEyeballs(bool enabled);
};

}  // namespace tovik
