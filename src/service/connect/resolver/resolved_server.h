#pragma once

// One usable proxy server chosen for a connection: its row id, its source and a private copy
// of its outbound.

#include <cstdint>
#include <string>

#include "core/db/core_config_row.h"
#include "core/tools/json.h"

namespace tovik {

class ResolvedServer {
 public:
  ResolvedServer(std::int64_t id, const Json& outbound, std::int64_t sourceId);

  std::int64_t id() const { return id_; }
  std::int64_t sourceId() const { return sourceId_; }
  const std::string& name() const { return name_; }
  // A fresh copy each time.
  Json outbound() const { return outbound_; }
  // Compact JSON of the outbound, for comparing two servers.
  const std::string& outboundJson() const;
  Json toJson() const;

  // Rows of type "outbound" only ("A server must be an outbound").
  static ResolvedServer fromRow(const CoreConfigData& row);

 private:
  std::int64_t id_;
  std::int64_t sourceId_;
  std::string name_;
  Json outbound_;
  mutable std::string outboundJson_;
};

}  // namespace tovik
