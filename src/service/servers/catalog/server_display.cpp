#include "service/servers/catalog/server_display.h"

#include <QMutex>
#include <QSet>

#include "core/errors/errors.h"
#include "service/connect/resolver/resolved_profile.h"
#include "service/servers/outbound/outbound_rows.h"

namespace tovik {

namespace {

// Whether a text can start with an icon at all: every icon starts outside the Basic Multilingual
// Plane or in one of a few symbol blocks. Most names do not, and skip the expression.
bool mayStartWithIcon(QStringView text) {
  if (text.isEmpty()) return false;
  const char16_t c = text.front().unicode();
  return QChar::isHighSurrogate(c) || (c >= 0x2300 && c <= 0x23FF) || (c >= 0x2600 && c <= 0x27BF) ||
         (c >= 0x2B00 && c <= 0x2BFF) || c == 0xFE0F || c == 0x200D || c == 0x20E3;
}

}  // namespace

QString internedText(const QString& text) {
  // Few distinct values, so the table stays small; a cap keeps odd data from growing it.
  static QMutex mutex;
  static QSet<QString> table;
  constexpr qsizetype kLongest = 64;
  constexpr qsizetype kMostEntries = 4096;
  if (text.isEmpty() || text.size() > kLongest) return text;
  QMutexLocker lock(&mutex);
  const auto known = table.constFind(text);
  if (known != table.constEnd()) return *known;
  if (table.size() < kMostEntries) table.insert(text);
  return text;
}

namespace {

bool isRegionalIndicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

bool isIconPart(char32_t c) {
  return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2300 && c <= 0x23FF) || (c >= 0x2600 && c <= 0x27BF) ||
         (c >= 0x2B00 && c <= 0x2BFF) || c == 0xFE0F || c == 0x200D || c == 0x20E3;
}

// The code point that starts at `at` and its length in UTF-16 units; a lone surrogate is itself,
// which no icon range holds.
std::pair<char32_t, qsizetype> codePointAt(QStringView text, qsizetype at) {
  const char16_t c = text[at].unicode();
  if (QChar::isHighSurrogate(c) && at + 1 < text.size() && QChar::isLowSurrogate(text[at + 1].unicode())) {
    return {QChar::surrogateToUcs4(c, text[at + 1].unicode()), 2};
  }
  return {c, 1};
}

// The length of the leading icon: a flag (exactly two regional-indicator letters) first, else the
// longest run of pictographs, joiners, selectors and skin tones (the skin tones lie within the
// first range). Read in code points, as the list has always split names.
qsizetype leadingIconLength(QStringView text) {
  if (text.isEmpty()) return 0;
  const auto [first, firstLength] = codePointAt(text, 0);
  if (isRegionalIndicator(first) && firstLength < text.size()) {
    const auto [second, secondLength] = codePointAt(text, firstLength);
    if (isRegionalIndicator(second)) return firstLength + secondLength;
  }
  qsizetype at = 0;
  while (at < text.size()) {
    const auto [c, length] = codePointAt(text, at);
    if (!isIconPart(c)) break;
    at += length;
  }
  return at;
}

}  // namespace

std::pair<QStringView, QStringView> splitLeadingIconView(QStringView text) {
  if (!mayStartWithIcon(text)) return {QStringView(), text};
  const qsizetype length = leadingIconLength(text);
  // A text that is not well-formed UTF-16 never had its icon taken off.
  if (length == 0 || !text.isValidUtf16()) return {QStringView(), text};
  qsizetype start = length;
  while (start < text.size() && text.at(start).isSpace()) ++start;
  return {text.first(length), text.sliced(start)};
}

std::pair<QString, QString> splitLeadingIcon(const QString& text) {
  const auto [icon, rest] = splitLeadingIconView(text);
  if (icon.isEmpty()) return {QString(), text};
  return {icon.toString(), rest.toString()};
}

namespace {

ServerDisplay unreadableDisplay(const CoreConfigData& row) {
  ServerDisplay fallback;
  fallback.type = row.type;
  std::tie(fallback.icon, fallback.name) = splitLeadingIcon(row.name);
  return fallback;
}

ServerDisplay providerDisplay(const CoreConfigData& row) {
  ServerDisplay display;
  display.type = row.type;
  const ResolvedProfile profile = ResolvedProfile::fromRow(row);
  std::tie(display.icon, display.name) = splitLeadingIcon(row.name);
  const Json description = profile.serverDescription();
  if (description.is_string()) display.description = QString::fromStdString(description.get<std::string>()).trimmed();
  display.selectable = true;
  return display;
}

ServerDisplay outboundDisplay(const CoreConfigData& row, const StoredOutboundLabels& labels) {
  ServerDisplay display;
  display.type = row.type;
  auto [icon, rest] = splitLeadingIcon(QString::fromStdString(labels.displayName));
  display.icon = std::move(icon);
  QString shown = std::move(rest);
  std::optional<std::string> shareDescription;
  // Only a name that holds the share link's description marker has a description part to cut.
  if (labels.displayName.find("serverDescription=") != std::string::npos) {
    auto [name, description] = splitShareLinkTag(shown.toStdString());
    shown = QString::fromStdString(name);
    shareDescription = std::move(description);
  }
  // The row's own name text is reused when equal, so the two share one buffer.
  display.name = shown == row.name ? row.name : shown;
  display.protocol = QString::fromStdString(labels.protocolLabel);
  display.selectable = row.type == QLatin1String("outbound");
  if (labels.description) {
    display.description = QString::fromStdString(*labels.description);
  } else if (shareDescription) {
    display.description = QString::fromStdString(*shareDescription);
  }
  return display;
}

}  // namespace

ServerDisplay ServerDisplay::fromRow(const CoreConfigData& row) {
  try {
    if (row.type == QLatin1String("Remnawave")) return providerDisplay(row);
    return outboundDisplay(row, readStoredOutboundLabels(row.data, row.name));
  } catch (const FormatError&) {
    return unreadableDisplay(row);
  }
}

ServerDisplay ServerDisplay::fromStored(const CoreConfigData& row, std::optional<std::string_view> data) {
  try {
    if (row.type == QLatin1String("Remnawave")) {
      // Few rows, read through the full profile.
      CoreConfigData withDocument = row;
      if (data) withDocument.data = QString::fromUtf8(data->data(), static_cast<qsizetype>(data->size()));
      return providerDisplay(withDocument);
    }
    return outboundDisplay(row, readStoredOutboundLabels(data, row.name));
  } catch (const FormatError&) {
    return unreadableDisplay(row);
  }
}

ServerDisplay ServerDisplay::fromLabels(const CoreConfigData& row, const std::optional<StoredOutboundLabels>& labels) {
  if (!labels) return unreadableDisplay(row);
  try {
    return outboundDisplay(row, *labels);
  } catch (const FormatError&) {
    return unreadableDisplay(row);
  }
}

}  // namespace tovik
