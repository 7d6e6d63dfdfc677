#pragma once

// A real HTTPS server on 127.0.0.1 (data/https_test_server.py) with a throw-away certificate
// made by openssl at test time. It logs every request it receives, so tests can check what
// was sent on each hop.

#include <gtest/gtest.h>

#include <QList>
#include <QProcess>
#include <QSslCertificate>
#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/network/net_client.h"
#include "support/temp_dir.h"

namespace tovik::test {

struct LoggedRequest {
  int port = 0;
  QString path;
  std::vector<std::pair<QString, QString>> headers;  // names in lower case, in order

  std::optional<QString> header(const QString& name) const;
};

class HttpsTestServer {
 public:
  // Starts the server; on failure returns the reason and leaves the server stopped.
  std::optional<QString> start();
  ~HttpsTestServer();

  int port() const { return ports_.first; }
  int otherPort() const { return ports_.second; }
  QString url(const QString& path, int port = 0) const;
  const QList<QSslCertificate>& certificates() const { return certificates_; }

  // The requests received since the last call.
  std::vector<LoggedRequest> takeLog();

 private:
  TempDir dir_;
  QProcess process_;
  std::pair<int, int> ports_{0, 0};
  QList<QSslCertificate> certificates_;
  qint64 logOffset_ = 0;
};

// Options of a download client that trusts the server's certificate, with a fixed package
// identity so that the User-Agent is known.
inline NetClientOptions serverClientOptions(const HttpsTestServer& server) {
  NetClientOptions options;
  options.packageInfo = [] { return PackageInfo{"1.2.3", "P", "45"}; };
  options.extraCaCertificates = server.certificates();
  return options;
}

// The base of a test suite that talks to one server started for the whole suite (starting it
// and making its certificate is slow). When the server cannot start, every test of the suite is
// skipped with the reason; a suite's own SetUp calls this one first and stops when IsSkipped().
// Each test starts with an empty request log.
template <typename Base = ::testing::Test>
class HttpsServerSuite : public Base {
 protected:
  static void SetUpTestSuite() {
    server_ = new HttpsTestServer();
    if (auto why = server_->start()) skipReason_ = new QString(*why);
  }
  static void TearDownTestSuite() {
    delete server_;
    delete skipReason_;
    server_ = nullptr;
    skipReason_ = nullptr;
  }
  void SetUp() override {
    if (skipReason_) GTEST_SKIP() << skipReason_->toStdString();
    Base::SetUp();
    server_->takeLog();
  }

  static HttpsTestServer* server_;
  static QString* skipReason_;
};

template <typename Base>
HttpsTestServer* HttpsServerSuite<Base>::server_ = nullptr;
template <typename Base>
QString* HttpsServerSuite<Base>::skipReason_ = nullptr;

}  // namespace tovik::test
