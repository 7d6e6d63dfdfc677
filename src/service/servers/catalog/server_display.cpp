#include "service/servers/catalog/server_display.h"

#include <QRegularExpression>

#include "core/errors/errors.h"
#include "service/connect/resolver/resolved_profile.h"
#include "service/servers/outbound/outbound_rows.h"

namespace tovik {

std::pair<QString, QString> splitLeadingIcon(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral(
      "^(?:[\\x{1F1E6}-\\x{1F1FF}]{2}|[\\x{1F000}-\\x{1FAFF}\\x{2300}-\\x{23FF}\\x{2600}-\\x{27BF}"
      "\\x{2B00}-\\x{2BFF}\\x{FE0F}\\x{200D}\\x{20E3}\\x{1F3FB}-\\x{1F3FF}]+)"));
  const auto match = pattern.match(text);
  if (!match.hasMatch()) return {QString(), text};
  QString rest = text.mid(match.capturedLength());
  qsizetype start = 0;
  while (start < rest.size() && rest.at(start).isSpace()) ++start;
  return {match.captured(), rest.mid(start)};
}

ServerDisplay ServerDisplay::fromRow(const CoreConfigData& row) {
  ServerDisplay display;
  display.type = row.type;
  try {
    if (row.type == QLatin1String("Remnawave")) {
      const ResolvedProfile profile = ResolvedProfile::fromRow(row);
      std::tie(display.icon, display.name) = splitLeadingIcon(row.name);
      const Json description = profile.serverDescription();
      if (description.is_string()) display.description = QString::fromStdString(description.get<std::string>()).trimmed();
      display.selectable = true;
      return display;
    }
    const Json outbound = readOutboundFromRow(row);
    const auto [icon, rest] = splitLeadingIcon(QString::fromStdString(outboundDisplayName(outbound)));
    const auto [name, shareDescription] = splitShareLinkTag(rest.toStdString());
    display.icon = icon;
    // The row's own name text is reused when equal, so the two share one buffer.
    const QString shown = QString::fromStdString(name);
    display.name = shown == row.name ? row.name : shown;
    display.protocol = QString::fromStdString(outboundProtocolLabel(outbound));
    display.selectable = row.type == QLatin1String("outbound");
    std::optional<std::string> data;
    if (row.data) data = row.data->toStdString();
    if (const auto stored = outboundDocumentDescription(data)) {
      display.description = QString::fromStdString(*stored);
    } else if (shareDescription) {
      display.description = QString::fromStdString(*shareDescription);
    }
    return display;
  } catch (const FormatError&) {
    ServerDisplay fallback;
    fallback.type = row.type;
    std::tie(fallback.icon, fallback.name) = splitLeadingIcon(row.name);
    return fallback;
  }
}

}  // namespace tovik
