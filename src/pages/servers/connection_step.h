#pragma once

// One connection step of a screen (connect, disconnect, a change through the coordinator): its
// failure becomes a toast with the connection failure text; a cancellation, or a view that
// reports the step as cancelled, stays silent.

#include <QCoroTask>
#include <exception>
#include <functional>

#include "pages/shared/page_ui.h"
#include "service/connect/coordinator/connection_coordinator.h"

namespace tovik {

// Whether the failure is the end of a cancelled step (its own, or the coordinator's).
bool cancelledConnectionStep(const std::exception_ptr& error, const ConnectionCoordinator& coordinator);

// Shows the failure of a connection step unless it was a cancellation.
void reportConnectionStepFailure(PageUi& ui, const ConnectionCoordinator& coordinator, const std::exception_ptr& error);

}  // namespace tovik
