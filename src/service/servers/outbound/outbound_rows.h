#pragma once

// The stored form of a server row of type "outbound" and the small functions every component
// uses to read, label, inspect and adjust outbound objects. Only the named keys are read;
// every other key of an outbound is kept as it is.

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/db/core_config_row.h"
#include "core/tools/json.h"

namespace tovik {

// Latency values of the delay column.
inline constexpr std::int64_t kDelayNotTested = 9000;
inline constexpr std::int64_t kDelayFailed = 10000;
inline constexpr std::int64_t kDelayFailedReported = 11000;

// A measured latency: 0 or more and none of the three codes above.
bool isMeasuredDelay(std::int64_t delay);

std::optional<std::string> outboundString(const Json& object, const char* key);
std::string outboundDisplayName(const Json& outbound);
std::optional<std::string> outboundNetwork(const Json& outbound);
std::optional<std::string> outboundSecurity(const Json& outbound);
// Protocol, network and security joined by "," (a missing part empty).
std::string outboundTags(const Json& outbound);
// "VLESS | TCP | REALITY": the tags upper-cased, empty parts and NONE dropped.
std::string outboundProtocolLabel(const Json& outbound);
// The same label made from an outboundTags text.
std::string protocolLabelOfTags(const std::string& tags);
std::optional<std::string> outboundProxyTag(const Json& outbound);
std::optional<std::string> outboundDialerProxy(const Json& outbound);

// The object under the key, created when missing or null; any other value fails with the
// format error "<key> must be an object".
Json& objectField(Json& object, const std::string& key);

// Sets streamSettings.sockopt.dialerProxy in place; on failure the outbound is unchanged.
void setOutboundDialerProxy(Json& outbound, const std::string& tag);

// A deep copy without "name"; a missing "tag" is taken from "name", else from nameAlias.
Json copyOutboundMap(const Json& outbound, const std::optional<std::string>& nameAlias = std::nullopt);

// A document {"outbounds": [one object]} read back as that outbound.
Json decodeSingleOutbound(std::string_view text, const std::optional<std::string>& nameAlias);

// The outbound of a stored row, from its data column (Base64 of the JSON text) and name.
Json readOutboundFromDbData(const std::optional<std::string>& data, const std::string& name);
Json readOutboundFromDbData(const std::optional<QString>& data, const QString& name);

// The same for any row record with `data` and `name` members (a core_config row).
template <typename Row>
Json readOutboundFromRow(const Row& row) {
  return readOutboundFromDbData(row.data, row.name);
}

// The trimmed server description of a stored document, or none (also for unreadable data).
std::optional<std::string> outboundDocumentDescription(const std::optional<std::string>& data);

// The two-space indented document holding only this outbound.
std::string encodeSingleOutbound(const Json& outbound);

// The partial core_config row of a new outbound server: data, name, tags, type "outbound",
// delay "not tested" and sub_id 0; the other columns are absent and filled by the storage rules.
CoreConfigCompanion outboundCompanion(const Json& outbound,
                                      const std::optional<std::string>& serverDescription = std::nullopt);

// Separates "name?serverDescription=<url-safe Base64>" into the name and the description.
std::pair<std::string, std::optional<std::string>> splitShareLinkTag(const std::string& tag);
std::string decodeShareDescription(const std::string& value);

}  // namespace tovik
