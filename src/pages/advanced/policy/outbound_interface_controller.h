#pragma once

// The outbound interface page's state holder: the policy editor with the list of this
// machine's interfaces that the core may send through.

#include "pages/advanced/policy/policy_editor_controller.h"

namespace tovik {

class OutboundInterfaceController : public PolicyEditorController {
  Q_OBJECT

 public:
  using PolicyEditorController::PolicyEditorController;

  // Reads the interfaces again; a failure shows "Temporarily unavailable" and its detail.
  QCoro::Task<void> readInterfaces();
  // Writes the chosen name when it differs from the current one.
  void choose(const QString& name);
};

}  // namespace tovik
