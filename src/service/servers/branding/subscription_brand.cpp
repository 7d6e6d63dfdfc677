/*
 * Accepts or refuses a provider's colour profile and logo, answering unusable input with an empty
 * optional. A profile text goes through parseColorProfile, which bounds its bytes, has
 * readColorProfile pick out the colours through normalizeColor, and then rebuilds the JSON from
 * the accepted values alone. A logo is checked in two stages: parseProfileLogo looks only at the
 * form of the reference, and decodeLogo later decodes the data and checks the bytes with
 * sniffImage. The functions share no state beyond patterns compiled once.
 */
#include "service/servers/branding/subscription_brand.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QUrl>
#include <cmath>

#include "core/errors/errors.h"
#include "core/network/net_client.h"
#include "core/tools/json.h"

namespace tovik {

namespace {

constexpr qsizetype kMaxProfileLength = 32768;
constexpr qsizetype kMaxProfileHeaderBytes = 16384;
// Counts characters of the whole reference. An image of 524,288 bytes takes 699,052 base64
// characters, so the rest leaves room for the prefix and white space; a full-length text could
// still decode to more than kMaxLogoBytes, hence the second limit.
constexpr qsizetype kMaxLogoReferenceLength = 1048576;
constexpr qsizetype kMaxLogoUrlLength = 2048;
constexpr qsizetype kMaxLogoBytes = 524288;

// Group 2 is the payload that decodeLogo reads. The image type in group 1 is not compared with the
// decoded bytes.
const QRegularExpression& dataUriPattern() {
  static const QRegularExpression pattern(
      QStringLiteral("^data:image/(png|jpeg|webp|gif);base64,([A-Za-z0-9+/=\\s]+)$"));
  return pattern;
}

bool isFiniteNumber(const Json& value) { return value.is_number() && std::isfinite(value.get<double>()); }

std::optional<QString> colorOf(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  return SubscriptionBrand::normalizeColor(QString::fromStdString(value.get<std::string>()));
}

std::optional<double> finiteNumber(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number()) return std::nullopt;
  const double value = found->get<double>();
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

// Trimming comes first because "$" would also match before a final line break. " #1a2b3c " becomes
// "#1A2B3CFF": six digits get an opaque alpha, eight keep their own.
std::optional<QString> SubscriptionBrand::normalizeColor(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("^#([0-9a-fA-F]{6}|[0-9a-fA-F]{8})$"));
  const QString trimmed = text.trimmed();
  if (!pattern.match(trimmed).hasMatch()) return std::nullopt;
  QString digits = trimmed.mid(1).toUpper();
  if (digits.size() == 6) digits += QStringLiteral("FF");
  return QLatin1Char('#') + digits;
}

std::optional<ZoroColorProfile> SubscriptionBrand::readColorProfile(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const QString trimmed = text->trimmed();
  if (trimmed.size() > kMaxProfileLength) return std::nullopt;
  Json document;
  try {
    document = parseJson(trimmed.toStdString());
  } catch (const FormatError&) {
    return std::nullopt;
  }
  if (!document.is_object()) return std::nullopt;

  ZoroColorProfile profile;
  for (const ZoroColorRole role : zoroColorRoles()) {
    const auto found = document.find(zoroColorRoleName(role).toStdString());
    if (found == document.end()) continue;
    // An unusable colour drops this role alone; the rest of the profile is still read.
    if (auto color = colorOf(*found)) profile.colors.emplace(role, *color);
  }
  const auto backgrounds = document.find("backgroundColors");
  if (backgrounds != document.end() && backgrounds->is_array()) {
    for (const Json& element : *backgrounds) {
      if (auto color = colorOf(element)) profile.backgroundColors.append(*color);
    }
  }
  // Gradient numbers without a single usable colour do not make a profile.
  if (profile.colors.empty() && profile.backgroundColors.isEmpty()) return std::nullopt;
  profile.backgroundGradientRotationAngle = finiteNumber(document, "backgroundGradientRotationAngle");
  profile.backgroundGradientColorIntensity = finiteNumber(document, "backgroundGradientColorIntensity");
  return profile;
}

std::optional<QString> SubscriptionBrand::parseColorProfile(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const QString trimmed = text->trimmed();
  // UTF-8 never has fewer bytes than the text has UTF-16 units, so text that passes here is also
  // within readColorProfile's limit.
  if (trimmed.toUtf8().size() > kMaxProfileHeaderBytes) return std::nullopt;
  const auto profile = readColorProfile(trimmed);
  if (!profile) return std::nullopt;

  // readColorProfile accepted the text, so it is a JSON object.
  const Json document = parseJson(trimmed.toStdString());
  Json canonical = Json::object();
  // The map runs in enum order, whatever order the provider sent. Unknown keys and refused colours
  // are left out.
  for (const auto& [role, color] : profile->colors) {
    canonical[zoroColorRoleName(role).toStdString()] = color.toStdString();
  }
  if (!profile->backgroundColors.isEmpty()) {
    Json backgrounds = Json::array();
    for (const QString& color : profile->backgroundColors) backgrounds.push_back(color.toStdString());
    canonical["backgroundColors"] = std::move(backgrounds);
  }
  for (const char* key : {"backgroundGradientRotationAngle", "backgroundGradientColorIntensity"}) {
    const auto found = document.find(key);
    // Copied from the document, not from the profile, whose double would lose whether the number
    // was sent as an integer.
    if (found != document.end() && isFiniteNumber(*found)) canonical[key] = *found;
  }
  return QString::fromStdString(writeJsonCompact(canonical));
}

std::optional<QString> SubscriptionBrand::parseProfileLogo(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const QString trimmed = text->trimmed();
  if (trimmed.isEmpty() || trimmed.size() > kMaxLogoReferenceLength) return std::nullopt;
  // Tested before the address limit, since embedded images may be far longer than 2,048
  // characters. The base64 is not decoded here.
  if (dataUriPattern().match(trimmed).hasMatch()) return trimmed;
  if (trimmed.size() > kMaxLogoUrlLength) return std::nullopt;
  const QUrl url(trimmed, QUrl::StrictMode);
  if (!url.isValid() || !NetClient::isHttpsDownloadUri(url)) return std::nullopt;
  return trimmed;
}

std::optional<QByteArray> SubscriptionBrand::decodeLogo(const QString& dataUri) {
  const QRegularExpressionMatch match = dataUriPattern().match(dataUri);
  if (!match.hasMatch()) return std::nullopt;
  static const QRegularExpression whiteSpace(QStringLiteral("\\s"));
  QString encoded = match.captured(2);
  // The pattern admits white space in the payload, but the strict decoding below would fail on it.
  encoded.remove(whiteSpace);
  const auto decoded = QByteArray::fromBase64Encoding(encoded.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  const QByteArray& bytes = *decoded;
  // A payload of white space alone matches the pattern and decodes to nothing, so the empty case
  // does occur.
  if (bytes.isEmpty() || bytes.size() > kMaxLogoBytes || !sniffImage(bytes)) return std::nullopt;
  return bytes;
}

bool SubscriptionBrand::sniffImage(const QByteArray& bytes) {
  // Plain char may be signed, and then 0x89 or 0xFF would never compare equal. Each size test must
  // stay ahead of the reads it guards.
  const auto at = [&bytes](qsizetype i) { return static_cast<unsigned char>(bytes.at(i)); };
  if (bytes.size() >= 4 && at(0) == 0x89 && bytes.mid(1, 3) == "PNG") return true;
  if (bytes.size() >= 4 && bytes.startsWith("GIF")) return true;
  // Bytes 4 to 7 hold the RIFF size and are skipped.
  if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP") return true;
  if (bytes.size() >= 3 && at(0) == 0xFF && at(1) == 0xD8 && at(2) == 0xFF) return true;
  return false;
}

// The digest covers the text exactly as given, so other white space in the same base64 gives
// another value. A shortened value starts with "data:" too: passing it in again would hash it
// again.
std::optional<QString> SubscriptionBrand::logoColumn(const std::optional<QString>& reference) {
  if (!reference) return std::nullopt;
  if (!reference->startsWith(QStringLiteral("data:"))) return reference;
  const QByteArray digest = QCryptographicHash::hash(reference->toUtf8(), QCryptographicHash::Sha256).toHex();
  return QStringLiteral("data:") + QString::fromLatin1(digest.left(16));
}

}  // namespace tovik
