#pragma once

// The server rows the connection coordinator keeps in use, for the subscription service's
// refreshes: the nodes of the running connection and those a preparation resolved, plus the
// stored selection and final exit.

#include "service/servers/subscription/subscription_service.h"

namespace tovik {

class ConnectionCoordinator;

// Fails with ConnectionHostException "runtimeMetadataUnavailable" while the core runs but the
// coordinator knows none of its nodes, so that a refresh then changes nothing.
SubscriptionService::ReferenceReader coordinatorReferenceReader(ConnectionCoordinator& coordinator);

}  // namespace tovik
