#pragma once

// What the store, the editors, the connection engine and the backup need of a custom routing
// profile, whatever its kind (basic forms or an advanced template).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/tools/json.h"

namespace tovik {

class RoutingConfiguration {
 public:
  virtual ~RoutingConfiguration() = default;

  virtual std::optional<std::int64_t> id() const = 0;
  virtual const std::string& name() const = 0;
  virtual std::int64_t entryCount() const = 0;
  virtual bool advanced() const = 0;
  virtual std::int64_t ruleCount() const = 0;
  // The stored document.
  virtual Json toJson() const = 0;
  // The stored document as two-space indented JSON text.
  virtual std::string encode() const = 0;
  // A profile of the same kind with the new name; no id when clearId, else `id`, else the old id.
  virtual std::shared_ptr<const RoutingConfiguration> copyConfiguration(const std::string& name,
                                                                        std::optional<std::int64_t> id = std::nullopt,
                                                                        bool clearId = false) const = 0;
};

}  // namespace tovik
