#pragma once

// What a subscription provider says about itself besides its servers, from response headers or
// from "#key: value" lines at the top of the body. Every value is checked and normalised as it
// is read; a value that fails its check is dropped as if it had not been sent.

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <optional>

#include "core/network/http_header_map.h"

namespace tovik {

struct SubscriptionMeta {
  // Lower-case keys with their values in arrival order.
  using Values = std::map<QString, QStringList>;

  std::optional<QString> announce;
  std::optional<QString> profileTitle;
  std::optional<QString> supportUrl;
  std::optional<QString> webPageUrl;
  std::optional<QString> filenameTitle;
  std::optional<std::int64_t> updateIntervalHours;
  std::optional<QString> newUrl;
  std::optional<QString> newDomain;
  std::optional<QString> fallbackDomain;
  bool notifyExpire = false;
  bool collapseLocked = false;
  std::optional<QString> colorProfile;  // canonical JSON
  bool resetColors = false;
  std::optional<QString> profileLogo;  // accepted logo reference

  bool isEmpty() const;
  // The profile title, else the title of the content-disposition file name.
  std::optional<QString> title() const { return profileTitle ? profileTitle : filenameTitle; }

  // Each key's values joined without a separator ("content-disposition" with ";"); none when
  // nothing usable was sent.
  static std::optional<SubscriptionMeta> parse(const Values& values);
  static std::optional<SubscriptionMeta> parseHeaders(const HttpHeaderMap& headers);
  // The "#key: value" lines that open the body (at most the first 50 lines).
  static std::optional<SubscriptionMeta> parseBody(const QString& body);
  // The same of a body as received (UTF-8): only its opening lines are decoded.
  static std::optional<SubscriptionMeta> parseBody(QByteArrayView body);
  // Header values win; either side may switch the two flags on; a colour reset in the headers
  // clears a body's colour profile.
  static std::optional<SubscriptionMeta> merge(const std::optional<SubscriptionMeta>& headers,
                                               const std::optional<SubscriptionMeta>& body);

  // The address the subscription should move to: the new URL, else the current one on the new
  // domain; none when neither was sent.
  std::optional<QString> migratedUrl(const QString& currentUrl) const;
  // The HTTPS address with its host replaced by the domain; none when that cannot be done.
  static std::optional<QString> replacedHost(const QString& url, const std::optional<QString>& domain);

  bool operator==(const SubscriptionMeta&) const = default;
};

}  // namespace tovik
