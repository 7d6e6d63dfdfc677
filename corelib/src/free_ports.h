#pragma once

#include <vector>

namespace tovik::corelib {

// `count` distinct free TCP ports on the IPv4 loopback, none of them in `exclude`.
// All are held open until every one is found, so the system cannot hand out one twice.
std::vector<int> findFreePorts(int count, const std::vector<int>& exclude);

}  // namespace tovik::corelib
