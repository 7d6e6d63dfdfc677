// A reply is read away from the UI thread: a body of megabytes (its decryption, decoding and
// assembly) must not hold up the window, and still arrives whole in the awaiting coroutine.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <mutex>
#include <set>

#include "core/network/http_get.h"
#include "support/run_task.h"

namespace tovik {
namespace {

// A loopback server that answers every request with the same body.
class FixedReplyServer {
 public:
  explicit FixedReplyServer(QByteArray body) : body_(std::move(body)) {
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      QTcpSocket* socket = server_.nextPendingConnection();
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
        if (!socket->readAll().contains("\r\n\r\n")) return;
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body_.size()) + "\r\n\r\n");
        socket->write(body_);
        socket->disconnectFromHost();
      });
    });
  }
  QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/body").arg(server_.serverPort())); }

 private:
  QTcpServer server_;
  QByteArray body_;
};

QByteArray patternedBody(qsizetype size) {
  QByteArray body(size, Qt::Uninitialized);
  for (qsizetype i = 0; i < size; ++i) body[i] = static_cast<char>('a' + i % 26);
  return body;
}

HttpGetRequest requestFor(const QUrl& url, qint64 maxBodyBytes) {
  HttpGetRequest request;
  request.url = url;
  request.maxBodyBytes = maxBodyBytes;
  return request;
}

TEST(HttpExchangeThread, TheBodyIsReadOffTheUiThreadAndArrivesWhole) {
  const QByteArray body = patternedBody(8 * 1024 * 1024);
  FixedReplyServer server(body);
  QNetworkAccessManager manager;

  // Collected into a result: the whole body, back on the UI thread.
  const HttpGetResult whole = test::runTask(httpGet(manager, requestFor(server.url(), body.size())));
  EXPECT_EQ(whole.statusCode, 200);
  EXPECT_FALSE(whole.bodyTooLarge);
  EXPECT_TRUE(whole.body == body);

  // Streamed: every piece is handed over on a thread other than the UI thread.
  HttpGetRequest streamed = requestFor(server.url(), body.size());
  auto threads = std::make_shared<std::set<QThread*>>();
  auto received = std::make_shared<QByteArray>();
  auto guard = std::make_shared<std::mutex>();
  streamed.bodySink = [threads, received, guard](const QByteArray& piece) {
    const std::lock_guard lock(*guard);
    threads->insert(QThread::currentThread());
    received->append(piece);
  };
  const HttpGetResult sunk = test::runTask(httpGet(manager, std::move(streamed)));
  EXPECT_EQ(sunk.statusCode, 200);
  const std::lock_guard lock(*guard);
  EXPECT_TRUE(*received == body);
  ASSERT_FALSE(threads->empty());
  EXPECT_FALSE(threads->contains(QCoreApplication::instance()->thread()));
}

}  // namespace
}  // namespace tovik
