/*
 * Pure functions from a width, value or index to sizes, keys and choices; they keep no state.
 */
#include "pages/connect/routing/shared/routing_layout_rules.h"

#include <algorithm>

namespace tovik {

bool isRoutingCompact(int windowWidth) { return windowWidth <= kRoutingCompactWidth; }

RoutingRowMetrics routingRowMetrics(int windowWidth) {
  const bool compact = isRoutingCompact(windowWidth);
  return {compact ? 56 : 48, compact ? 20 : 22, compact};
}

int limitedBodyWidth(int available, int maxWidth, int breakpoint) {
  // Below the breakpoint the limit is not applied at all. With maxWidth 816 and breakpoint 840,
  // 839 gives 839 but 840 gives 816, so the body narrows as the breakpoint is crossed.
  if (available < breakpoint) return available;
  return std::min(available, maxWidth);
}

QString resolverRowKey(bool proxy, int index) {
  return QStringLiteral("dns-") + (proxy ? QStringLiteral("proxy") : QStringLiteral("direct")) + QLatin1Char('-') +
         QString::number(index);
}

QString choiceLabel(const QString& value, const RoutingChoices& choices) {
  for (const auto& [choice, label] : choices) {
    if (choice == value) return label;
  }
  return value;
}

RoutingChoices probeIntervalChoices(const QString& current, const QString& label30, const QString& label60,
                                    const QString& label300) {
  RoutingChoices choices{
      {QStringLiteral("30s"), label30}, {QStringLiteral("60s"), label60}, {QStringLiteral("300s"), label300}};
  const bool known =
      std::any_of(choices.begin(), choices.end(), [&current](const auto& c) { return c.first == current; });
  // A current value of 45s is added with itself as its label, so the picker can show and mark it.
  if (!known) choices.emplace_back(current, current);
  return choices;
}

}  // namespace tovik
