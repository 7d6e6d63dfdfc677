/*
 * Turns a stored outbound row into a server value that keeps its own copy of the outbound and
 * takes its name from it.
 */
#include "service/connect/resolver/resolved_server.h"

#include "core/errors/errors.h"
#include "core/tools/json_tool.h"
#include "service/servers/outbound/outbound_rows.h"

namespace tovik {

ResolvedServer::ResolvedServer(std::int64_t id, const Json& outbound, std::int64_t sourceId)
    : id_(id), sourceId_(sourceId), outbound_(JsonTool::copyMap(outbound)) {
  // The tag wins over the protocol: an empty tag with protocol "vless" gives "vless". If neither
  // is a non-empty string, the name stays empty.
  for (const char* key : {"tag", "protocol"}) {
    const Json value = outbound_.value(key, Json());
    if (value.is_string() && !value.get<std::string>().empty()) {
      name_ = value.get<std::string>();
      break;
    }
  }
}

const std::string& ResolvedServer::outboundJson() const {
  // Written on first use and then kept, which holds because no method changes outbound_ after
  // construction.
  if (outboundJson_.empty()) outboundJson_ = writeJsonCompact(outbound_);
  return outboundJson_;
}

Json ResolvedServer::toJson() const {
  Json json = Json::object();
  json["id"] = id_;
  json["sourceId"] = sourceId_;
  json["name"] = name_;
  json["outbound"] = outbound_;
  return json;
}

ResolvedServer ResolvedServer::fromRow(const CoreConfigData& row) {
  if (row.type != QStringLiteral("outbound")) throw FormatError("A server must be an outbound");
  return ResolvedServer(row.id, readOutboundFromRow(row), row.subId);
}

}  // namespace tovik
