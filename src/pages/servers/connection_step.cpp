/*
 * Decides whether a failed connection step is worth a toast, from the error itself and the
 * coordinator's view.
 */
#include "pages/servers/connection_step.h"

#include "core/async/launch.h"
#include "service/connect/view/connection_failure.h"

namespace tovik {

bool cancelledConnectionStep(const std::exception_ptr& error, const ConnectionCoordinator& coordinator) {
  const auto& issue = coordinator.view().issue;
  // Any one of three signs is enough; the view's issue is read now, not when the step failed.
  return isCancellationFailure(error) || connectionFailureReason(error) == "cancelled" ||
         (issue && *issue == "cancelled");
}

void reportConnectionStepFailure(PageUi& ui, const ConnectionCoordinator& coordinator,
                                 const std::exception_ptr& error) {
  if (cancelledConnectionStep(error, coordinator)) return;
  ui.toast(connectionFailureMessage(ui.texts(), error));
}

}  // namespace tovik
