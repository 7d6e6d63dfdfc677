#pragma once

// The small records a runtime keeps about what it runs on: an entry or exit server, a provider
// configuration, and the selection it fell back from. Their JSON forms live in the runtime
// metadata of the start file, which is read back without trust.

#include <cstdint>
#include <optional>
#include <string>

#include "core/tools/json.h"
#include "service/connect/resolver/resolved_profile.h"
#include "service/connect/resolver/resolved_server.h"
#include "service/connect/server_selection.h"

namespace tovik {

struct RuntimeNode {
  std::int64_t id = 0;
  std::string name;

  // Fails with "Invalid runtime node" unless id > 0 and the name is not empty.
  RuntimeNode(std::int64_t id, std::string name);
  static RuntimeNode fromServer(const ResolvedServer& server);
  static RuntimeNode fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const RuntimeNode&) const = default;
};

struct RuntimeProfile {
  std::int64_t id = 0;
  std::int64_t sourceId = 0;
  std::string name;
  std::string type = "Remnawave";

  // Fails with "Invalid runtime profile" unless both ids are positive, the name is not blank
  // and the type is "Remnawave".
  RuntimeProfile(std::int64_t id, std::int64_t sourceId, std::string name, std::string type = "Remnawave");
  static RuntimeProfile fromProfile(const ResolvedProfile& profile);
  static RuntimeProfile fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const RuntimeProfile&) const = default;
};

struct RuntimeSelectionFallback {
  ServerSelection originalSelection;
  std::string reason;
  std::optional<std::string> sourceName;

  // Fails with "Invalid selection fallback metadata" for members of the wrong kind.
  static RuntimeSelectionFallback fromJson(const Json& json);
  Json toJson() const;
  bool operator==(const RuntimeSelectionFallback&) const = default;
};

}  // namespace tovik
