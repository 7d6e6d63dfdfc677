#pragma once

// This platform's share of the tunnel policy in a backup: the policy projected on the default
// document without the outbound interface and without the other platforms' sections, and
// merged back over the current policy on restore.

#include <optional>

#include "core/backup/backup_document.h"
#include "service/advanced/platform_policy/platform_policy.h"
#include "service/connect/connection_platform.h"

namespace tovik {

class BackupPlatformSettings {
 public:
  explicit BackupPlatformSettings(ConnectionPlatform platform) : platform_(platform) {}

  // The "platformSettings" object: one member named by the platform.
  Json capture(const PlatformPolicy& policy) const;
  // The policy to store; the current one unchanged when the backup carries no share.
  PlatformPolicy restore(const BackupDocument& document, const PlatformPolicy& policy) const;

  Json schema() const;
  static Json project(const Json& value, const Json& schema);
  static Json merge(const Json& base, const Json& overlay);

 private:
  // FormatError "Invalid backup platform settings" when the member is not an object.
  std::optional<Json> read(const BackupDocument& document) const;

  ConnectionPlatform platform_;
};

}  // namespace tovik
