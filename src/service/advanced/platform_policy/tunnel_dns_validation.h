#pragma once

// A refused tunnel DNS setting, naming the field so that a screen can focus its input.

#include <string>
#include <string_view>

#include "core/errors/errors.h"

namespace tovik {

enum class TunnelDnsField { ipv4, ipv6, serverName };

std::string_view tunnelDnsFieldName(TunnelDnsField field);

class TunnelDnsValidationException : public FormatError {
 public:
  TunnelDnsValidationException(std::string message, TunnelDnsField field)
      : FormatError(std::move(message)), field_(field) {}

  TunnelDnsField field() const { return field_; }

 private:
  TunnelDnsField field_;
};

}  // namespace tovik
