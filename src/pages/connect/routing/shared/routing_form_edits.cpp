/*
 * Edits one of the two resolver lists, picked by the proxy flag, and returns a new record. Each
 * edit takes the effective list, changes it and stores all of it, so afterwards the stored list
 * holds everything that was in effect.
 */
#include "pages/connect/routing/shared/routing_form_edits.h"

namespace tovik {

namespace {

std::vector<RoutingDnsResolver> effective(const RoutingDnsSettings& settings, bool proxy) {
  return proxy ? settings.effectiveProxyResolvers() : settings.effectiveDirectResolvers();
}

RoutingDnsSettings storing(RoutingDnsSettings settings, bool proxy, std::vector<RoutingDnsResolver> list) {
  (proxy ? settings.proxyResolvers : settings.directResolvers) = std::move(list);
  return settings;
}

}  // namespace

RoutingDnsSettings withResolverAddress(const RoutingDnsSettings& settings, bool proxy, int index,
                                       const QString& address) {
  std::vector<RoutingDnsResolver> list = effective(settings, proxy);
  // An index outside the list changes nothing: the record comes back as it was.
  if (index < 0 || index >= static_cast<int>(list.size())) return settings;
  list[static_cast<std::size_t>(index)].address = address.toStdString();
  return storing(settings, proxy, std::move(list));
}

RoutingDnsSettings withResolverAdded(const RoutingDnsSettings& settings, bool proxy) {
  std::vector<RoutingDnsResolver> list = effective(settings, proxy);
  // The new entry is a default-made resolver at the end, so the existing indexes keep their
  // meaning.
  list.push_back(RoutingDnsResolver{});
  return storing(settings, proxy, std::move(list));
}

RoutingDnsSettings withResolverRemoved(const RoutingDnsSettings& settings, bool proxy, int index) {
  std::vector<RoutingDnsResolver> list = effective(settings, proxy);
  // The first resolver cannot be removed.
  if (index <= 0 || index >= static_cast<int>(list.size())) return settings;
  list.erase(list.begin() + index);
  return storing(settings, proxy, std::move(list));
}

}  // namespace tovik
