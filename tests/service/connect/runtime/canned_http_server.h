/*
 * Gathers incoming bytes until the blank line that ends the request headers, then writes the
 * canned status and body and closes the connection. Everything runs through Qt signals, so the
 * test has to keep its event loop turning while a client waits.
 */
#pragma once

// A loopback HTTP server on 127.0.0.1 that answers every request with one canned reply, run on
// the test's event loop.

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace tovik::test {

class CannedHttpServer {
 public:
  CannedHttpServer(int status, QByteArray body) : status_(status), body_(std::move(body)) {
    // Port 0 lets the system choose a free port; port() gives the chosen one.
    server_.listen(QHostAddress(QHostAddress::LocalHost), 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          request_ += socket->readAll();
          // A request may arrive in several pieces, so nothing is sent before the headers are
          // complete, and answered_ stops later pieces from causing a second reply.
          if (!request_.contains("\r\n\r\n") || answered_) return;
          answered_ = true;
          socket->write("HTTP/1.1 " + QByteArray::number(status_) + " Canned\r\nContent-Type: application/json\r\n" +
                        "Content-Length: " + QByteArray::number(body_.size()) + "\r\nConnection: close\r\n\r\n");
          socket->write(body_);
          // Qt closes the socket after the pending bytes are written, so the body is not cut off.
          socket->disconnectFromHost();
        });
      }
    });
  }

  int port() const { return server_.serverPort(); }
  const QByteArray& request() const { return request_; }

 private:
  QTcpServer server_;
  int status_;
  QByteArray body_;
  QByteArray request_;
  bool answered_ = false;
};

}  // namespace tovik::test
