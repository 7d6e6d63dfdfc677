#pragma once

// The Apple system VPN page's state holder: the policy editor with the system's VPN
// capabilities, which only an Apple host can answer.

#include "pages/advanced/policy/policy_editor_controller.h"

namespace tovik {

class AppleVpnController : public PolicyEditorController {
  Q_OBJECT

 public:
  using PolicyEditorController::PolicyEditorController;

  QCoro::Task<void> readCapabilities();
};

}  // namespace tovik
