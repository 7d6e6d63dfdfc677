#pragma once

// One GET exchange over a connection of its own (TLS with certificate checks for "https"), read by
// HttpResponseReader: the engine behind httpGet. It sends "Connection: close", so the connection
// ends with the exchange, and it emits finished() once, from the event loop, with a result or a
// failure.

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
  QTimer connectTimer_;
  QTimer idleTimer_;
  QTimer headTimer_;
  QTimer deadlineTimer_;
  HttpResponseReader reader_;
  HttpGetResult result_;
  std::exception_ptr failure_;
  bool headTaken_ = false;
  bool streaming_ = false;
  bool certificateFailed_ = false;
  bool finished_ = false;
  CancellationSignal::Subscription cancelId_ = 0;
};

}  // namespace tovik
