#pragma once

// One GET exchange over a connection of its own (TLS with certificate checks for "https"), read by
// HttpResponseReader: the engine behind httpGet. It sends "Connection: close", so the connection
// ends with the exchange, and it emits finished() once, from the event loop, with a result or a
// failure. httpGet runs it on a thread of its own: every QObject it holds is its child, so that
// it moves there whole.

#include <QAbstractSocket>
#include <QNetworkProxy>
#include <QObject>
#include <QTimer>
#include <exception>

#include "core/network/http_get.h"
#include "core/network/http_response_reader.h"

namespace tovik {

class HttpExchange : public QObject {
  Q_OBJECT

 public:
  HttpExchange(HttpGetRequest request, const QNetworkProxy& proxy);
  ~HttpExchange() override;

  // Opens the connection; the request goes out once it is up.
  void start();
  // Ends the exchange at once with an HttpClientError of kind cancel, closing its connection.
  void cancel();
  bool isFinished() const { return finished_; }
  // The result, or the failure thrown. Only once finished.
  HttpGetResult takeResult();

 signals:
  void finished();

 private:
  void sendRequest();
  void heardFrom();
  void readAvailable();
  void connectionClosed(QAbstractSocket::SocketError error);
  bool takeHead();
  bool takeBody(const QByteArray& piece);
  void fail(std::exception_ptr failure);
  void succeed();
  void finish(bool abortNow);

  HttpGetRequest request_;
  QNetworkProxy proxy_;
  QAbstractSocket* socket_ = nullptr;
  QTimer connectTimer_{this};
  QTimer idleTimer_{this};
  QTimer headTimer_{this};
  QTimer deadlineTimer_{this};
  HttpResponseReader reader_;
  HttpGetResult result_;
  std::exception_ptr failure_;
  bool headTaken_ = false;
  bool streaming_ = false;
  bool certificateFailed_ = false;
  bool finished_ = false;
};

}  // namespace tovik
