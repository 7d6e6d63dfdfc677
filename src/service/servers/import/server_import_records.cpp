#include "service/servers/import/server_import_records.h"

#include <QStringList>
#include <QUrl>

#include "core/network/net_client.h"

namespace tovik {

ImportLine ImportLine::parse(const QString& line) {
  ImportLine result{line, std::nullopt};
  const QString trimmed = line.trimmed();
  if (trimmed.isEmpty()) return result;
  const QUrl uri(trimmed, QUrl::StrictMode);
  if (!uri.isValid() || !NetClient::isHttpsDownloadUri(uri)) return result;
  VelmoraSubscriptionLink link;
  link.name = uri.fragment(QUrl::FullyEncoded);
  link.url = SubscriptionUrl::normalize(uri.toString(QUrl::FullyEncoded));
  link.panel = SubscriptionPanel::generic;
  result.link = std::move(link);
  return result;
}

QString ServerImportDetection::localText() const {
  QStringList texts;
  texts.reserve(static_cast<qsizetype>(lines.size()));
  for (const ImportLine& line : lines) texts.append(line.text);
  return texts.join(QLatin1Char('\n'));
}

QCoro::Task<void> ServerImportPreview::dispose() const {
  const std::shared_ptr<GeoDataImport> staged = dependencies;
  if (staged) co_await staged->dispose();
}

}  // namespace tovik
