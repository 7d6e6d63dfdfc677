#pragma once

// What the manual order page is opened with: a title, the items in their current order, and
// how to store a new order and read the items afresh. The page knows nothing else about them.

#include <QCoroTask>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "pages/routes/app_route_list.h"

namespace tovik {

struct ManualOrderItem {
  std::int64_t id = 0;
  QString label;
  bool operator==(const ManualOrderItem&) const = default;
};

struct ManualOrderParams {
  QString title;
  std::vector<ManualOrderItem> items;
  // Stores `order`; `baseline` is the ids as they were shown when the items were given or last
  // loaded. Fails (a FormatError when the members changed meanwhile) when it cannot apply them.
  std::function<QCoro::Task<void>(std::vector<std::int64_t> baseline, std::vector<std::int64_t> order)> save;
  std::function<QCoro::Task<std::vector<ManualOrderItem>>()> load;
};

// The order page; it closes with true once the new order was saved, with nothing otherwise.
inline PageRoute<ManualOrderParams, bool> manualOrderRoute() {
  return pageRoute<ManualOrderParams, bool>(AppPageDestination::manualServerOrder);
}

}  // namespace tovik
