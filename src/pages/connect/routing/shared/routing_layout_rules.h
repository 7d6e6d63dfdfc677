#pragma once

// The sizes of the routing screens' shared parts as rules of the window width, and the small
// rules of the option forms (row keys, field labels, the choices of a picker), kept apart from
// the widgets so they can be checked as tables.

#include <QString>
#include <utility>
#include <vector>

namespace tovik {

// A window at most 720 wide is compact (720 itself is).
inline constexpr int kRoutingCompactWidth = 720;
bool isRoutingCompact(int windowWidth);

struct RoutingRowMetrics {
  int minHeight;  // 56 compact, 48 otherwise
  int iconSize;   // 20 compact, 22 otherwise
  bool valueOnOwnLine;
};
RoutingRowMetrics routingRowMetrics(int windowWidth);

// A page body limited to maxWidth once `breakpoint` is available (816 for the pickers, 1220 for
// the routing editors, both from 840).
int limitedBodyWidth(int available, int maxWidth, int breakpoint = 840);

// "dns-proxy-0", "dns-direct-2".
QString resolverRowKey(bool proxy, int index);

// A picker's choices: value and label in order.
using RoutingChoices = std::vector<std::pair<QString, QString>>;
// The label of the value, or the value itself when the choices lack it.
QString choiceLabel(const QString& value, const RoutingChoices& choices);
// The probe intervals offered: the three known ones and, after them, the current value when it is
// none of them.
RoutingChoices probeIntervalChoices(const QString& current, const QString& label30, const QString& label60,
                                    const QString& label300);

}  // namespace tovik
