#pragma once

// Share text to insertable server rows: the converter's outbounds, each labelled from its
// share-link tag and stored in the outbound row format.

#include <QCoroTask>
#include <optional>
#include <string>
#include <vector>

#include "core/db/core_config_row.h"
#include "core/tools/json.h"
#include "service/shared/share/share_link_converter.h"

namespace tovik {

class XrayShareReader {
 public:
  XrayShareReader() = default;
  explicit XrayShareReader(ShareLinkConverter converter) : converter_(std::move(converter)) {}

  QCoro::Task<std::vector<CoreConfigCompanion>> parseShareText(std::string text,
                                                               std::optional<std::string> ageSecretKey = std::nullopt);
  // The second half of parseShareText: outbounds whose row cannot be built are skipped.
  static QCoro::Task<std::vector<CoreConfigCompanion>> readOutbounds(std::vector<Json> outbounds);
  static QCoro::Task<std::vector<CoreConfigCompanion>> readOutbounds(ConvertedOutbounds outbounds);

 private:
  ShareLinkConverter converter_;
};

}  // namespace tovik
