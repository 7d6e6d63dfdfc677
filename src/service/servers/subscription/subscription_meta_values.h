#pragma once

// The checks and normalisers of single provider-metadata values. Each gives none for a value it
// refuses; none of them raises.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace tovik::SubscriptionMetaValues {

// Trimmed; "base64:" values decoded (either alphabet, padding optional, UTF-8 required).
std::optional<QString> decode(const QString& value);
// decode, at most 4,096 code points, trimmed.
std::optional<QString> text(const QString& value);
// An http(s) link; with `telegram` also "tg:" links, with `mail` also "mailto:" addresses.
std::optional<QString> providerUrl(const QString& value, bool telegram, bool mail);
bool isEmailAddress(const QString& address);
std::optional<QString> httpsUrl(const QString& value);
std::optional<QString> domain(const QString& value);
std::optional<std::int64_t> interval(const QString& value);  // 1 to 720 hours
bool enabled(const QString& value);                          // "true" or "1"
bool disabled(const QString& value);                         // "false" or "0"
// The title of the file name a content-disposition value carries.
std::optional<QString> filenameTitle(const QString& value);

}  // namespace tovik::SubscriptionMetaValues
