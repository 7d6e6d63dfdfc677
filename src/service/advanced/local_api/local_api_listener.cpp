/*
 * Listens on a loopback port and passes accepted sockets to a callback. bind() opens the port, but
 * connections stay pending in the server until serve() sets the callback; forceClose() stops
 * listening and aborts the sockets still alive.
 */
#include "service/advanced/local_api/local_api_listener.h"

#include <QHostAddress>
#include <algorithm>

#include "core/errors/errors.h"

namespace tovik {

std::shared_ptr<LocalApiListener> LocalApiListener::bind(int port) {
  // Deleted from the event loop: a listener may be released from inside one of its own signals.
  std::shared_ptr<LocalApiListener> listener(new LocalApiListener(), [](LocalApiListener* l) {
    l->forceClose();
    l->deleteLater();
  });
  auto* server = new QTcpServer(listener.get());
  listener->server_ = server;
  // The IPv4 loopback address only: never the wildcard, never another interface.
  if (!server->listen(QHostAddress(QHostAddress::LocalHost), static_cast<quint16>(port))) {
    throw SocketError("Failed to listen on 127.0.0.1:" + std::to_string(port) + ": " +
                      server->errorString().toStdString());
  }
  // Read back from the server because port 0 lets the system pick a free one.
  listener->port_ = server->serverPort();
  return listener;
}

LocalApiListener::~LocalApiListener() { forceClose(); }

void LocalApiListener::serve(std::function<void(QTcpSocket*)> accepted, std::function<void()> failed) {
  if (!server_) return;
  accepted_ = std::move(accepted);
  connect(server_, &QTcpServer::newConnection, this, &LocalApiListener::acceptPending);
  connect(server_, &QTcpServer::acceptError, this, [failed = std::move(failed)](QAbstractSocket::SocketError) {
    if (failed) failed();
  });
  // Connections that arrived before serve() have already sent their newConnection signal, so they
  // are collected here.
  acceptPending();
}

void LocalApiListener::acceptPending() {
  while (server_ && server_->hasPendingConnections()) {
    QTcpSocket* socket = server_->nextPendingConnection();
    if (!socket) break;
    // Sockets deleted since the last accept left null pointers; dropping them keeps the list from
    // growing with each connection.
    connections_.erase(std::remove_if(connections_.begin(), connections_.end(), [](const auto& c) { return !c; }),
                       connections_.end());
    connections_.emplace_back(socket);
    if (accepted_) accepted_(socket);
  }
}

void LocalApiListener::forceClose() {
  accepted_ = nullptr;
  if (server_) server_->close();
  // Iterates over a copy: abort() can emit disconnected at once, and a handler that re-enters
  // forceClose() would clear the list mid-loop.
  for (const QPointer<QTcpSocket>& socket : std::vector<QPointer<QTcpSocket>>(connections_)) {
    if (socket) socket->abort();
  }
  connections_.clear();
}

}  // namespace tovik
