/*
 * Downloads one file over HTTPS to a given path and follows redirects by itself, so that each new
 * address passes the same check as the first. Every hop gets a fresh client and a fresh target,
 * while the deadline and the user agent are shared by all hops. Body chunks go straight to the
 * file as they arrive and are counted on the way. Only a reply with status 200 and a body that is
 * not empty counts as success; everything else ends in an exception.
 */
#include "service/advanced/xray/geodata/geo_data_download.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <memory>

#include "core/errors/app_failure.h"
#include "core/errors/errors.h"
#include "core/network/http_get.h"
#include "core/network/net_client.h"
#include "core/tools/file_write_failure.h"
#include "service/advanced/xray/geodata/rules/geo_data_input.h"

namespace tovik {

namespace {

// Deletion is left to the event loop, so a client is not destroyed while one of its own signals
// may still be on the call stack.
struct DeleteLater {
  void operator()(QObject* object) const { object->deleteLater(); }
};

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The client must be initialised before its default headers are read. Without a user-agent header
// the result is an empty string.
QCoro::Task<QString> sharedUserAgent() {
  NetClient& client = NetClient::instance();
  co_await client.asyncInit();
  for (const auto& [name, value] : client.defaultHeaders()) {
    if (name.compare(QLatin1String("user-agent"), Qt::CaseInsensitive) == 0) co_return value;
  }
  co_return QString();
}

// The target file, opened at the first chunk of the final reply (or once it has ended empty).
struct TargetFile {
  explicit TargetFile(const QString& path) : file(path) {}
  void open() {
    // Makes repeated calls harmless: a second open would otherwise truncate what has already been
    // written.
    if (file.isOpen()) return;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      throw fileWriteFailure("Cannot write routing data download", file.fileName(), file);
    }
  }
  void write(const QByteArray& chunk) {
    open();
    if (file.write(chunk) != chunk.size())
      throw fileWriteFailure("Cannot write routing data download", file.fileName(), file);
  }
  QFile file;
  qint64 count = 0;
};

}  // namespace

QCoro::Task<void> downloadGeoData(QString url, QString file, GeoDataDownloadLimits limits) {
  QUrl current = GeoDataInput::httpsUri(url.toStdString());
  QString agent;
  if (limits.userAgent) {
    agent = co_await limits.userAgent();
  } else {
    agent = co_await sharedUserAgent();
  }
  // One deadline covers the whole chain of redirects, so many slow hops cannot each claim the full
  // time. Waiting for the user agent does not count towards it.
  const auto deadline = std::chrono::steady_clock::now() + limits.totalTimeout;
  // The bound is inclusive because the first request is not a redirect: a limit of 5 would allow 6
  // requests.
  for (int request = 0; request <= kMaxGeoDataRedirects; ++request) {
    // A client of its own for each request: nothing is reused between hops, and closing it
    // drops the connection.
    std::unique_ptr<QNetworkAccessManager, DeleteLater> client(new QNetworkAccessManager());
    auto target = std::make_shared<TargetFile>(file);
    const qint64 maxBytes = limits.maxBytes;
    HttpGetRequest get;
    get.url = current;
    get.headers.emplace_back(QByteArrayLiteral("user-agent"), agent.toUtf8());
    get.connectTimeout = limits.connectTimeout;
    get.headerTimeout = limits.headerTimeout;
    get.receiveTimeout = limits.idleTimeout;
    get.maxBodyBytes = maxBytes;
    get.extraCaCertificates = limits.extraCaCertificates;
    get.deadline = deadline;
    get.cancel = limits.cancel;
    get.bodySink = [target, maxBytes](const QByteArray& chunk) {
      // Counting comes before writing, so the chunk that crosses the limit is not stored. With a
      // limit of 100 and chunks of 60 and 50, the count reaches 110 and only 60 bytes were
      // written.
      target->count += chunk.size();
      if (target->count > maxBytes) throw FormatError(kGeoDataFileTooLarge);
      target->write(chunk);
    };
    HttpGetResult reply = co_await httpGet(*client, std::move(get));
    if (isRedirect(reply.statusCode)) {
      const QStringList locations = reply.headers.values(QStringLiteral("location"));
      if (locations.size() > 1) throw HttpProtocolError("More than one value for header location");
      if (locations.isEmpty() || locations.first().isEmpty()) throw FormatError(kInvalidGeoDataRedirect);
      // A relative location is resolved against the address just requested: "c.dat" after
      // "/a/b.dat" leads to "/a/c.dat".
      const QUrl next = current.resolved(QUrl(locations.first()));
      current = GeoDataInput::httpsUri(next.toString(QUrl::FullyEncoded).toStdString());
      continue;
    }
    if (reply.statusCode != 200) {
      throw AppFailure(FailureCategory::network, "httpStatus", "HTTP " + std::to_string(reply.statusCode));
    }
    if (reply.bodyTooLarge) throw AppFailure(FailureCategory::input, "contentTooLarge", kGeoDataDownloadLimit);
    // A reply without a body never calls the sink, so the file is opened here to give the flush
    // and close below something to work on.
    target->open();
    // Buffered data may fail to reach the disk only now, so both the flush and the state after
    // closing are checked before the download counts as done.
    if (!target->file.flush()) throw fileWriteFailure("Cannot write routing data download", file, target->file);
    target->file.close();
    if (target->file.error() != QFileDevice::NoError) {
      throw fileWriteFailure("Cannot write routing data download", file, target->file);
    }
    if (target->count == 0) throw FormatError(kGeoDataFileEmpty);
    co_return;
  }
  // Reached only when every permitted request was answered with a redirect.
  throw FormatError(kTooManyGeoDataRedirects);
}

}  // namespace tovik
