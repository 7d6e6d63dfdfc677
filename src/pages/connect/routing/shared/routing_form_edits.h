#pragma once

// What the option forms hand over for each control, as functions of the record they show: every
// edit of a resolver list is made on a copy of the effective list, which is stored whole.

#include <QString>

#include "service/connect/routing/routing_dns_settings.h"

namespace tovik {

RoutingDnsSettings withResolverAddress(const RoutingDnsSettings& settings, bool proxy, int index,
                                       const QString& address);
RoutingDnsSettings withResolverAdded(const RoutingDnsSettings& settings, bool proxy);
RoutingDnsSettings withResolverRemoved(const RoutingDnsSettings& settings, bool proxy, int index);

}  // namespace tovik
