#pragma once

// The routing-data store with a real HTTPS server on 127.0.0.1: downloads go through the real
// downloader, which trusts the server's throw-away certificate besides the system's. Default
// sources are fetched from addresses the test chooses, never from their public host.

#include <QUrlQuery>
#include <map>

#include "core/network/https_test_server.h"
#include "geodata_fixture.h"
#include "service/advanced/xray/geodata/geo_data_download.h"

namespace tovik::test {

class GeoDataServerFixture : public GeoDataFixture {
 public:
  void SetUp() override {
    GeoDataFixture::SetUp();
    if (const auto& failure = startFailure()) GTEST_SKIP() << failure->toStdString();
    useServer();
  }

  // One server for the whole test program: starting it (and making its certificate) is slow.
  static HttpsTestServer& sharedServer() {
    static HttpsTestServer* server = new HttpsTestServer();
    return *server;
  }
  static const std::optional<QString>& startFailure() {
    static const std::optional<QString> failure = sharedServer().start();
    return failure;
  }

  GeoDataDownloadLimits limits() const {
    GeoDataDownloadLimits l;
    l.extraCaCertificates = server_.certificates();
    l.userAgent = []() -> QCoro::Task<QString> { co_return QStringLiteral("tovik-test"); };
    return l;
  }

  // The service downloads through the real downloader; addresses in `redirects_` (the defaults'
  // public addresses) are fetched from the server instead.
  void useServer() {
    GeoDataService::Dependencies d = serviceDependencies();
    auto* self = this;
    d.download = [self](QString url, QString file, CancellationSignal cancel) -> QCoro::Task<void> {
      const auto redirected = self->redirects_.find(url);
      const QString actual = redirected == self->redirects_.end() ? url : redirected->second;
      GeoDataDownloadLimits limits = self->limits();
      limits.cancel = std::move(cancel);
      co_await downloadGeoData(actual, file, std::move(limits));
    };
    service_ = std::make_unique<GeoDataService>(d);
  }

  // An address of the server that serves these bytes.
  QString serve(const QString& name, const QByteArray& bytes) {
    const QString path = QDir(temp_->path()).filePath(QStringLiteral("served/") + name);
    writeFile(path, bytes);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("path"), path);
    return server_.url(QStringLiteral("/file?") + query.toString(QUrl::FullyEncoded));
  }

  // The default sources come from the server.
  void serveDefaults(const QByteArray& geoip, const QByteArray& geosite) {
    redirects_[kDefaultGeoDataSources[0].url()] = serve(QStringLiteral("geoip.dat"), geoip);
    redirects_[kDefaultGeoDataSources[1].url()] = serve(QStringLiteral("geosite.dat"), geosite);
  }

  // A custom row whose address serves these lists.
  std::int64_t addServedRow(const QString& name, const std::map<std::string, int>& lists, bool installed = true) {
    GeoDataCompanion c =
        GeoDataCompanion::insert(name, QStringLiteral("domain"), serve(name + ".dat", geoListBytes(lists)),
                                 QDateTime::fromSecsSinceEpoch(1), 1, 1);
    c.installed = installed;
    return run(dao().insertRow(c));
  }

  HttpsTestServer& server_ = sharedServer();
  std::map<QString, QString> redirects_;
};

}  // namespace tovik::test
