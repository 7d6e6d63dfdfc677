#include "service/servers/catalog/server_display.h"

#include <QMutex>
#include <QRegularExpression>
#include <QSet>

#include "core/errors/errors.h"
#include "service/connect/resolver/resolved_profile.h"
#include "service/servers/outbound/outbound_rows.h"
#include "service/servers/outbound/stored_outbound_labels.h"

namespace tovik {

namespace {

// Whether a text can start with an icon at all: every icon starts outside the Basic Multilingual
// Plane or in one of a few symbol blocks. Most names do not, and skip the expression.
bool mayStartWithIcon(const QString& text) {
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

std::pair<QString, QString> splitLeadingIcon(const QString& text) {
  if (!mayStartWithIcon(text)) return {QString(), text};
  static const QRegularExpression pattern(
      QStringLiteral("^(?:[\\x{1F1E6}-\\x{1F1FF}]{2}|[\\x{1F000}-\\x{1FAFF}\\x{2300}-\\x{23FF}\\x{2600}-\\x{27BF}"
                     "\\x{2B00}-\\x{2BFF}\\x{FE0F}\\x{200D}\\x{20E3}\\x{1F3FB}-\\x{1F3FF}]+)"));
  const auto match = pattern.match(text);
  if (!match.hasMatch()) return {QString(), text};
  QString rest = text.mid(match.capturedLength());
  qsizetype start = 0;
  while (start < rest.size() && rest.at(start).isSpace()) ++start;
  return {match.captured(), rest.mid(start)};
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
  const auto [icon, rest] = splitLeadingIcon(QString::fromStdString(labels.displayName));
  const auto [name, shareDescription] = splitShareLinkTag(rest.toStdString());
  display.icon = icon;
  // The row's own name text is reused when equal, so the two share one buffer.
  const QString shown = QString::fromStdString(name);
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

}  // namespace tovik
