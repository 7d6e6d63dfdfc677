#include "service/shared/share/share_link_converter.h"

#include <QRegularExpression>
#include <QString>
#include <exception>

#include "core/errors/errors.h"
#include "core/ffi/app_host_api.h"
#include "service/shared/share/legacy_vmess_parser.h"
#include "service/shared/share/share_text.h"
#include "service/shared/share/wire_guard_parser.h"

namespace tovik {
namespace {

constexpr const char* kAgeArmourHeader = "-----BEGIN AGE ENCRYPTED FILE-----";
constexpr const char* kInvalidSocks = "Invalid SOCKS share link";

bool isBlank(const std::optional<std::string>& text) { return !text || share_text::trim(*text).empty(); }

// The one outbound of a JSON text that is a WireGuard outbound or a document holding only one.
std::optional<Json> wireGuardJson(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  if (value.value("protocol", Json()) == "wireguard") return WireGuardParser::parseOutbound(value);
  if (value.size() != 1) return std::nullopt;
  const Json& list = value.begin().value();
  if (!list.is_array() || list.size() != 1 || !list[0].is_object()) return std::nullopt;
  if (list[0].value("protocol", Json()) != "wireguard") return std::nullopt;
  return WireGuardParser::parseOutbound(list[0]);
}

bool parsedLocally(const std::string& lowerLine) {
  return (lowerLine.rfind("vmess://", 0) == 0 && lowerLine.find('@') == std::string::npos) ||
         lowerLine.rfind("wireguard://", 0) == 0 || lowerLine.rfind("wg://", 0) == 0;
}

}  // namespace

ShareLinkConverter::ShareLinkConverter()
    : convert_([](std::string text, std::optional<std::string> key) {
        return AppHostApi::instance().convertShareLinksToXrayJson(std::move(text), std::move(key));
      }) {}

ShareLinkConverter::ShareLinkConverter(CoreConvert convert) : convert_(std::move(convert)) {}

std::string ShareLinkConverter::unwrap(const std::string& text) {
  const QString wide = QString::fromStdString(text);
  QString kept;
  kept.reserve(wide.size());
  for (const QChar c : wide) {
    if (!c.isSpace()) kept.append(c);
  }
  const std::string compact = kept.toStdString();
  if (compact.empty()) return text;
  for (const char c : compact) {
    const bool allowed = std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '_' ||
                         c == '=' || c == '-';
    if (!allowed) return text;
  }
  const auto bytes = share_text::decodeBase64Flexible(compact);
  if (!bytes || !share_text::validUtf8(*bytes)) return text;
  return *bytes;
}

bool ShareLinkConverter::invalidHost(const std::string& host) {
  static const QRegularExpression pattern(QStringLiteral("[\\s<>\\x{0000}-\\x{001F}\\x{007F}]"));
  return pattern.match(QString::fromStdString(host)).hasMatch();
}

std::string ShareLinkConverter::socksAlias(const std::string& line) {
  static const QRegularExpression scheme(QStringLiteral("^socks5h?://"), QRegularExpression::CaseInsensitiveOption);
  const auto match = scheme.match(QString::fromStdString(line));
  if (!match.hasMatch()) return line;
  const std::string remainder = line.substr(static_cast<std::size_t>(match.capturedLength()));
  const std::string authority = remainder.substr(0, remainder.find_first_of("?#"));
  const std::size_t at = authority.rfind('@');
  if (at == std::string::npos) return "socks://" + remainder;
  const std::string userInfo = authority.substr(0, at);
  const std::string afterAt = remainder.substr(at + 1);
  if (const std::size_t colon = userInfo.find(':'); colon != std::string::npos) {
    const auto user = share_text::percentDecode(userInfo.substr(0, colon));
    if (!user || user->find(':') != std::string::npos) throw FormatError(kInvalidSocks);
  }
  const auto decoded = share_text::percentDecode(userInfo);
  if (!decoded) throw FormatError(kInvalidSocks);
  if (decoded->empty()) return "socks://" + afterAt;
  std::string pair = *decoded;
  if (pair.find(':') == std::string::npos) {
    const auto bytes = share_text::decodeBase64Flexible(pair);
    if (!bytes || !share_text::validUtf8(*bytes)) throw FormatError(kInvalidSocks);
    pair = *bytes;
  }
  if (pair.find(':') == std::string::npos) throw FormatError(kInvalidSocks);
  return "socks://" + share_text::base64UrlUnpadded(pair) + "@" + afterAt;
}

QCoro::Task<std::vector<Json>> ShareLinkConverter::convert(std::string text, std::optional<std::string> ageSecretKey) {
  if (!isBlank(ageSecretKey) || text.find(kAgeArmourHeader) != std::string::npos) {
    co_return co_await convert_(std::move(text), std::move(ageSecretKey));
  }
  const std::string unwrapped = unwrap(text);
  if (unwrapped.find(kAgeArmourHeader) != std::string::npos) {
    co_return co_await convert_(unwrapped, std::nullopt);
  }
  if (WireGuardParser::isConfiguration(unwrapped)) {
    co_return std::vector<Json>{WireGuardParser::parseConfiguration(unwrapped)};
  }
  const std::size_t first = unwrapped.find_first_not_of(" \t\r\n\f\v");
  if (first != std::string::npos && (unwrapped[first] == '{' || unwrapped[first] == '[')) {
    const Json value = parseJson(unwrapped);
    if (auto outbound = wireGuardJson(value)) co_return std::vector<Json>{std::move(*outbound)};
    co_return co_await convert_(unwrapped, std::nullopt);
  }

  std::vector<Json> result;
  std::vector<std::string> batch;
  std::exception_ptr firstFailure;
  const auto remember = [&firstFailure](std::exception_ptr failure) {
    if (!firstFailure) firstFailure = std::move(failure);
  };
  // Consecutive core lines cost one call; a local line flushes first, so the order holds.
  const auto flush = [&]() -> QCoro::Task<void> {
    if (batch.empty()) co_return;
    std::string joined;
    for (std::size_t i = 0; i < batch.size(); ++i) {
      if (i > 0) joined += "\n";
      joined += batch[i];
    }
    batch.clear();
    try {
      std::vector<Json> converted = co_await convert_(std::move(joined), std::nullopt);
      for (Json& outbound : converted) result.push_back(std::move(outbound));
    } catch (...) {
      remember(std::current_exception());
    }
  };

  static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
  const QStringList lines = QString::fromStdString(unwrapped).split(lineBreak);
  for (const QString& rawLine : lines) {
    const std::string line = rawLine.trimmed().toStdString();
    if (line.empty()) continue;
    const std::string lower = share_text::lowerAscii(line);
    if (parsedLocally(lower)) {
      co_await flush();
      try {
        result.push_back(lower.rfind("vmess://", 0) == 0 ? LegacyVmessParser::parse(line)
                                                          : WireGuardParser::parseLink(line));
      } catch (const FormatError&) {
        remember(std::current_exception());
      }
      continue;
    }
    try {
      batch.push_back(socksAlias(line));
    } catch (const FormatError&) {
      remember(std::make_exception_ptr(FormatError(kInvalidSocks)));
    }
  }
  co_await flush();
  if (result.empty() && firstFailure) std::rethrow_exception(firstFailure);
  co_return result;
}

}  // namespace tovik
