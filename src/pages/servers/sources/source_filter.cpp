/*
 * Filters subscriptions by case-insensitive substring, copying each match into a new list.
 */
#include "pages/servers/sources/source_filter.h"

namespace tovik {

std::vector<SubscriptionData> matchingSources(const std::vector<SubscriptionData>& sources, const QString& query) {
  const QString needle = query.trimmed().toLower();
  if (needle.isEmpty()) return sources;
  std::vector<SubscriptionData> shown;
  for (const SubscriptionData& source : sources) {
    // The joining blank can match too: name "Alpha" and a URL starting "http" contain "a h".
    const QString haystack = (source.name + QLatin1Char(' ') + source.url).toLower();
    if (haystack.contains(needle)) shown.push_back(source);
  }
  return shown;
}

}  // namespace tovik
