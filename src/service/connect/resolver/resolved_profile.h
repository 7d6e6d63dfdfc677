#pragma once

// The complete configuration of one provider-managed server row, chosen for a connection.

#include <cstdint>
#include <string>

#include "core/db/core_config_row.h"
#include "core/tools/json.h"

namespace tovik {

class ResolvedProfile {
 public:
  // Fails with "Invalid provider profile" unless both ids are positive and the name is not blank.
  ResolvedProfile(const Json& config, std::int64_t id, std::string name, std::int64_t sourceId);

  std::int64_t id() const { return id_; }
  std::int64_t sourceId() const { return sourceId_; }
  const std::string& name() const { return name_; }
  // A fresh copy each time.
  Json config() const { return config_; }
  // meta.serverDescription when it is a text; null otherwise.
  Json serverDescription() const;

  // Rows of type "Remnawave" with data: Base64 of a UTF-8 JSON object.
  static ResolvedProfile fromRow(const CoreConfigData& row);

 private:
  std::int64_t id_;
  std::int64_t sourceId_;
  std::string name_;
  Json config_;
};

}  // namespace tovik
