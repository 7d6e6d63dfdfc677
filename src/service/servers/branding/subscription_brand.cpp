#include "service/servers/branding/subscription_brand.h"

#include <QRegularExpression>
#include <cmath>

#include "core/errors/errors.h"
#include "core/tools/json.h"

namespace tovik {

namespace {

constexpr qsizetype kMaxProfileLength = 32768;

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
    if (auto color = colorOf(*found)) profile.colors.emplace(role, *color);
  }
  const auto backgrounds = document.find("backgroundColors");
  if (backgrounds != document.end() && backgrounds->is_array()) {
    for (const Json& element : *backgrounds) {
      if (auto color = colorOf(element)) profile.backgroundColors.append(*color);
    }
  }
  if (profile.colors.empty() && profile.backgroundColors.isEmpty()) return std::nullopt;
  profile.backgroundGradientRotationAngle = finiteNumber(document, "backgroundGradientRotationAngle");
  profile.backgroundGradientColorIntensity = finiteNumber(document, "backgroundGradientColorIntensity");
  return profile;
}

}  // namespace tovik
