#include "service/servers/import/server_import_records.h"

#include <QStringList>
#include <QUrl>

#include "core/network/net_client.h"

namespace tovik {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-escapes decoded; a "%" not followed by two hex digits stays as written (Qt's own
// decoder would turn it into an arbitrary byte).
QString decodedName(const QString& written) {
  const QByteArray bytes = written.toUtf8();
  QByteArray decoded;
  decoded.reserve(bytes.size());
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const int high = bytes[i] == '%' && i + 2 < bytes.size() ? hexValue(bytes[i + 1]) : -1;
    const int low = high >= 0 ? hexValue(bytes[i + 2]) : -1;
    if (low >= 0) {
      decoded.append(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      decoded.append(bytes[i]);
    }
  }
  return QString::fromUtf8(decoded);
}

}  // namespace

ImportLine ImportLine::parse(const QString& line) {
  ImportLine result{line, std::nullopt};
  const QString trimmed = line.trimmed();
  if (trimmed.isEmpty()) return result;
  // The address is held to the strict URI rules; the fragment after it is only the link's
  // name, written by people (blanks, percent-encoded emoji), and is read back decoded.
  const qsizetype hash = trimmed.indexOf(QLatin1Char('#'));
  const QUrl uri(hash < 0 ? trimmed : trimmed.left(hash), QUrl::StrictMode);
  if (!uri.isValid() || !NetClient::isHttpsDownloadUri(uri)) return result;
  VelmoraSubscriptionLink link;
  if (hash >= 0) link.name = decodedName(trimmed.mid(hash + 1));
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
