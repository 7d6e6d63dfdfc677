/*
 * Turns one outbound into share text. encode works on a copy: vmess and socks settings are first
 * brought into a flat form, then the object is wrapped in an "outbounds" array and given to the
 * encoder function. WireGuard skips the encoder and is returned as indented JSON, and only a socks
 * link is checked again after encoding.
 */
#include "service/shared/share/standard_outbound_share_service.h"

#include <QUrl>

#include "core/errors/errors.h"
#include "core/ffi/app_host_api.h"
#include "service/shared/share/share_link_converter.h"
#include "service/shared/share/share_text.h"

namespace tovik {
namespace {

constexpr const char* kVmessError =
    "This VMess configuration cannot be represented as a standard link. Share the JSON document to preserve the "
    "configuration.";
constexpr const char* kSocksError =
    "This SOCKS configuration cannot be represented as a standard link. Share the JSON document to preserve the "
    "configuration.";
constexpr const char* kSocksLinkError =
    "The generated SOCKS link has no valid server address or port. Share the JSON document instead.";

// A key that is present but null counts as neither, so it is refused.
bool isTextOrAbsent(const Json& object, const char* key) { return !object.contains(key) || object[key].is_string(); }

}  // namespace

StandardOutboundShareService::StandardOutboundShareService()
    : encode_([](Json xrayJson) { return AppHostApi::instance().convertXrayJsonToShareLinks(std::move(xrayJson)); }) {}

// Changes the object in place. For example, settings {"vnext": [{"address": "h", "port": 443,
// "users": [{"id": "x"}]}]} become {"address": "h", "port": 443, "id": "x"}.
void StandardOutboundShareService::prepareVmess(Json& outbound) {
  if (!outbound.contains("settings") || !outbound["settings"].is_object()) return;
  Json& settings = outbound["settings"];
  // Settings that are already flat, or have no server list, go to the encoder unchanged.
  if (settings.contains("address") || !settings.contains("vnext")) return;
  const Json& vnext = settings["vnext"];
  // A link describes a single server and user, so an empty list or a second entry is refused
  // instead of being cut down.
  if (!vnext.is_array() || vnext.size() != 1 || !vnext[0].is_object()) throw FormatError(kVmessError);
  const Json& server = vnext[0];
  const Json users = server.value("users", Json());
  if (!users.is_array() || users.size() != 1 || !users[0].is_object()) throw FormatError(kVmessError);
  const Json& user = users[0];
  const Json address = server.value("address", Json());
  const Json port = server.value("port", Json());
  const Json id = user.value("id", Json());
  if (!address.is_string() || !port.is_number_integer() || !id.is_string()) throw FormatError(kVmessError);
  const Json security = user.value("security", Json());
  // server and user refer into this list, so every value needed from them must be copied before it
  // is erased.
  settings.erase("vnext");
  settings["address"] = address;
  settings["port"] = port;
  settings["id"] = id;
  if (user.contains("security")) settings["security"] = security;
}

// Unlike the vmess step, this one also validates settings that were flat from the start, and it
// refuses an outbound without a settings object.
void StandardOutboundShareService::prepareSocks(Json& outbound) {
  if (!outbound.contains("settings") || !outbound["settings"].is_object()) throw FormatError(kSocksError);
  Json& settings = outbound["settings"];
  if (!settings.contains("address")) {
    const Json servers = settings.value("servers", Json());
    if (!servers.is_array() || servers.size() != 1 || !servers[0].is_object()) throw FormatError(kSocksError);
    const Json& server = servers[0];
    // No "users" key means a server without a login, as does an empty list; more than one user is
    // refused.
    const Json users = server.value("users", Json::array());
    if (server.contains("users") && (!users.is_array() || users.size() > 1)) throw FormatError(kSocksError);
    // server stays usable after this, because servers is a copy and not a reference into settings.
    // Dropping the old user and pass leaves the list entry as the only source of the login.
    settings.erase("servers");
    settings.erase("user");
    settings.erase("pass");
    // A missing address or port becomes null here and is refused by the checks below.
    settings["address"] = server.value("address", Json());
    settings["port"] = server.value("port", Json());
    if (users.is_array() && users.size() == 1) {
      if (!users[0].is_object()) throw FormatError(kSocksError);
      settings["user"] = users[0].value("user", Json(""));
      settings["pass"] = users[0].value("pass", Json(""));
    }
  }
  const Json& address = settings["address"];
  if (!address.is_string() || address.get<std::string>().empty() ||
      ShareLinkConverter::invalidHost(address.get<std::string>())) {
    throw FormatError(kSocksError);
  }
  const Json port = settings.value("port", Json());
  // The integer test comes first, so a port stored as the text "1080" is refused before get is
  // reached.
  if (!port.is_number_integer() || port.get<long long>() < 1 || port.get<long long>() > 65535) {
    throw FormatError(kSocksError);
  }
  if (!isTextOrAbsent(settings, "user") || !isTextOrAbsent(settings, "pass")) throw FormatError(kSocksError);
}

void StandardOutboundShareService::validateSocksLink(const std::string& link) {
  // Surrounding white space or a line break would mean that the encoder returned something other
  // than one bare link.
  if (link != share_text::trim(link) || link.find_first_of("\r\n") != std::string::npos) {
    throw FormatError(kSocksLinkError);
  }
  const QUrl url(QString::fromStdString(link), QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != QLatin1String("socks") || url.authority().isEmpty()) {
    throw FormatError(kSocksLinkError);
  }
  const std::string host = url.host(QUrl::FullyDecoded).toStdString();
  // QUrl gives -1 when the link has no port, so the lower bound catches a missing port as well as
  // port 0.
  if (host.empty() || ShareLinkConverter::invalidHost(host) || url.port() < 1 || url.port() > 65535) {
    throw FormatError(kSocksLinkError);
  }
}

QCoro::Task<std::string> StandardOutboundShareService::encode(Json outbound) {
  Json copy = outbound;
  // Anything but an object gets a null protocol, which matches none of the cases and goes to the
  // encoder as it is.
  const Json protocol = copy.is_object() ? copy.value("protocol", Json()) : Json();
  if (protocol == "wireguard") co_return writeJsonIndented(Json{{"outbounds", Json::array({copy})}});
  if (protocol == "vmess") prepareVmess(copy);
  if (protocol == "socks") prepareSocks(copy);
  Json document = Json{{"outbounds", Json::array({copy})}};
  std::string link = co_await encode_(std::move(document));
  if (protocol == "socks") validateSocksLink(link);
  co_return link;
}

}  // namespace tovik
