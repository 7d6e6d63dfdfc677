#pragma once

// One bound listening socket of the local API on 127.0.0.1, with the connections it accepted.
// Made by LocalApiServer::bind; its connections are served only once the server attaches it.

#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <memory>
#include <vector>

namespace tovik {

class LocalApiListener : public QObject {
  Q_OBJECT

 public:
  // Binds 127.0.0.1:port (0 picks a free port). Fails with SocketError when it cannot be bound.
  static std::shared_ptr<LocalApiListener> bind(int port);

  ~LocalApiListener() override;

  int port() const { return port_; }
  bool open() const { return server_ && server_->isListening(); }

  // Hands every accepted connection (those waiting included) to `accepted`; `failed` is
  // called once if the listening socket reports an error.
  void serve(std::function<void(QTcpSocket*)> accepted, std::function<void()> failed);

  // Stops listening and drops every open connection at once.
  void forceClose();

 private:
  LocalApiListener() = default;
  void acceptPending();

  QPointer<QTcpServer> server_;
  int port_ = 0;
  std::vector<QPointer<QTcpSocket>> connections_;
  std::function<void(QTcpSocket*)> accepted_;
};

}  // namespace tovik
