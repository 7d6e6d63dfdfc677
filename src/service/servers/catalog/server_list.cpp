#include "service/servers/catalog/server_list.h"

#include <algorithm>

namespace tovik {

bool operator==(const ServerList& a, const ServerList& b) {
  if (a.size() != b.size()) return false;
  // Rows are immutable: the same rows at the same positions hold the same values.
  if (a.rows_ == b.rows_ && (a.order_ == b.order_ || a.positions() == b.positions())) return true;
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace tovik
