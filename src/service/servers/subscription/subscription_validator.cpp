/*
 * Decides whether entered subscription data is acceptable and brings addresses to one form. An
 * imported line passes through the same HTTPS check as typed input, but loses its white space
 * first, whereas validate takes the address as it stands.
 */
#include "service/servers/subscription/subscription_validator.h"

#include <QRegularExpression>
#include <QUrl>

#include "core/network/net_client.h"

namespace tovik {
namespace {

QString withoutWhiteSpace(const QString& text) {
  static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
  QString result = text;
  result.remove(whiteSpace);
  return result;
}

// Strict mode makes QUrl reject malformed text instead of repairing it.
bool isHttpsDownloadText(const QString& text) {
  const QUrl url(text, QUrl::StrictMode);
  return url.isValid() && NetClient::isHttpsDownloadUri(url);
}

}  // namespace

std::optional<SubscriptionUpdateResult> SubscriptionValidator::validate(const SubscriptionInput& input) {
  if (input.url.isEmpty()) return SubscriptionUpdateResult::urlRequired;
  if (!isHttpsDownloadText(input.url)) return SubscriptionUpdateResult::urlInvalid;
  if (input.hasIncompleteAgeKeyPair()) return SubscriptionUpdateResult::incompleteAgeKeys;
  return std::nullopt;
}

QString SubscriptionUrl::normalize(const QString& text) {
  const QString compact = withoutWhiteSpace(text);
  const qsizetype hash = compact.indexOf(u'#');
  return hash < 0 ? compact : compact.left(hash);
}

std::optional<VelmoraSubscriptionLink> VelmoraSubscriptionLink::fromLine(const QString& line) {
  const QString compact = withoutWhiteSpace(line);
  if (compact.isEmpty() || !isHttpsDownloadText(compact)) return std::nullopt;
  VelmoraSubscriptionLink link;
  link.name = QUrl(compact).fragment(QUrl::FullyDecoded);
  link.url = SubscriptionUrl::normalize(compact);
  return link;
}

}  // namespace tovik
