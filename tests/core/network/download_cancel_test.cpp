// Cancelling a download closes its connection at once: the server sees the socket close long
// before any time limit could have ended the exchange.

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <memory>

#include "core/errors/errors.h"
#include "core/network/http_get.h"
#include "support/run_task.h"

namespace tovik {
namespace {

using namespace std::chrono_literals;

// A loopback server that answers the first request with headers and a first chunk of body, then
// stays silent with the connection open.
class StallingServer {
 public:
  StallingServer() {
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      socket_ = server_.nextPendingConnection();
      QObject::connect(socket_, &QTcpSocket::readyRead, [this] {
        socket_->readAll();
        if (answered_) return;
        answered_ = true;
        socket_->write("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\nfirst chunk");
      });
      QObject::connect(socket_, &QTcpSocket::disconnected, [this] { closedByClient_ = true; });
    });
  }

  QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/list").arg(server_.serverPort())); }
  bool answered() const { return answered_; }
  bool closedByClient() const { return closedByClient_; }

 private:
  QTcpServer server_;
  QTcpSocket* socket_ = nullptr;
  bool answered_ = false;
  bool closedByClient_ = false;
};

HttpGetRequest slowLimits(QUrl url, CancellationSignal cancel) {
  HttpGetRequest request;
  request.url = std::move(url);
  request.maxBodyBytes = 4 * 1024 * 1024;
  // Far longer than the test may run: only the cancel can end this exchange.
  request.connectTimeout = 10min;
  request.receiveTimeout = 10min;
  request.cancel = std::move(cancel);
  return request;
}

TEST(DownloadCancel, CancelClosesTheSocketAndFailsWithCancel) {
  StallingServer server;
  QNetworkAccessManager manager;
  CancellationSignal cancel;
  auto download = httpGet(manager, slowLimits(server.url(), cancel));
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.answered(); }, 10000));
  EXPECT_FALSE(server.closedByClient());

  cancel.cancel();
  try {
    test::runTask(std::move(download));
    FAIL() << "the download ended without a failure";
  } catch (const HttpClientError& e) {
    EXPECT_EQ(e.kind(), HttpClientErrorKind::cancel);
  }
  EXPECT_TRUE(QTest::qWaitFor([&] { return server.closedByClient(); }, 10000));
}

TEST(DownloadCancel, AnAlreadyCancelledSignalSendsNothing) {
  StallingServer server;
  QNetworkAccessManager manager;
  CancellationSignal cancel;
  cancel.cancel();
  EXPECT_THROW(test::runTask(httpGet(manager, slowLimits(server.url(), cancel))), HttpClientError);
  QTest::qWait(0);
  EXPECT_FALSE(server.answered());
}

}  // namespace
}  // namespace tovik
