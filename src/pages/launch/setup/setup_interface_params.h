#pragma once

// The interface list's argument: the offered interfaces and the name chosen so far.

#include <QString>
#include <vector>

#include "service/advanced/tunnel/outbound_interface_option.h"

namespace tovik {

struct SetupInterfaceParams {
  std::vector<OutboundInterfaceOption> interfaces;
  QString selected;
};

}  // namespace tovik
