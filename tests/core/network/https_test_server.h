#pragma once

// A real HTTPS server on 127.0.0.1 (data/https_test_server.py) with a throw-away certificate
// made by openssl at test time. It logs every request it receives, so tests can check what
// was sent on each hop.

#include <QList>
#include <QProcess>
#include <QSslCertificate>
#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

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

}  // namespace tovik::test
