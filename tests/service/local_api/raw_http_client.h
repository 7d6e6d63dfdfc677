#pragma once

// A plain TCP client for the local API tests: sends raw request bytes to 127.0.0.1 and reads
// the raw reply, running the test's event loop (the server lives on the same thread) until
// the server closes the connection. Nothing is interpreted beyond splitting the reply.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/tools/json.h"

namespace tovik::test {

struct RawReply {
  bool answered = false;  // false: the connection ended without a reply
  int status = 0;
  std::map<std::string, std::vector<std::string>> headers;  // lower-case names
  QByteArray body;
  Json json;

  std::string header(const std::string& name) const {
    const auto found = headers.find(name);
    return found == headers.end() || found->second.empty() ? std::string() : found->second.front();
  }
  std::string code() const {
    return json.value("diagnostics", Json::array()).empty() ? "" : json["diagnostics"][0].value("code", "");
  }
  std::string message() const {
    return json.value("diagnostics", Json::array()).empty() ? "" : json["diagnostics"][0].value("message", "");
  }
};

inline RawReply parseRawReply(const QByteArray& bytes) {
  RawReply reply;
  QByteArray rest = bytes;
  // Interim replies come first.
  while (rest.startsWith("HTTP/1.1 100")) {
    const qsizetype end = rest.indexOf("\r\n\r\n");
    if (end < 0) return reply;
    rest.remove(0, end + 4);
  }
  const qsizetype end = rest.indexOf("\r\n\r\n");
  if (end < 0) return reply;
  const QList<QByteArray> lines = rest.first(end).split('\n');
  const QList<QByteArray> statusLine = lines.front().trimmed().split(' ');
  if (statusLine.size() < 2) return reply;
  reply.answered = true;
  reply.status = statusLine[1].toInt();
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const qsizetype colon = lines[i].indexOf(':');
    if (colon < 0) continue;
    reply.headers[lines[i].first(colon).trimmed().toLower().toStdString()].push_back(
        lines[i].sliced(colon + 1).trimmed().toStdString());
  }
  reply.body = rest.sliced(end + 4);
  try {
    reply.json = Json::parse(reply.body.toStdString());
  } catch (...) {
  }
  return reply;
}

// Runs the event loop until `done` holds or the guard time passes; whether it holds.
template <typename Done>
bool runEventsUntil(Done done, int guardMs = 30000) {
  if (done()) return true;
  QEventLoop loop;
  QTimer poll;
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
  poll.start(1);
  guard.start(guardMs);  // a hang fails the test instead of stopping the suite
  loop.exec();
  return done();
}

// One connection, driven step by step.
class RawHttpConnection {
 public:
  explicit RawHttpConnection(int port, const QHostAddress& address = QHostAddress(QHostAddress::LocalHost)) {
    socket_ = std::make_unique<QTcpSocket>();
    QObject::connect(socket_.get(), &QTcpSocket::readyRead, [this] { received_ += socket_->readAll(); });
    socket_->connectToHost(address, static_cast<quint16>(port));
    connected_ = runUntil([this] { return socket_->state() == QAbstractSocket::ConnectedState || failed(); });
    connected_ = socket_->state() == QAbstractSocket::ConnectedState;
  }

  bool connected() const { return connected_; }

  void send(const QByteArray& bytes) {
    socket_->write(bytes);
    runUntil([this] { return socket_->bytesToWrite() == 0 || failed(); });
  }

  // Runs until the received bytes contain `marker` (or the connection ends).
  bool waitFor(const QByteArray& marker) {
    return runUntil([&] { return received_.contains(marker) || failed(); }) && received_.contains(marker);
  }

  // Whether the server has closed the connection (as far as the events run so far tell).
  bool closed() const { return failed(); }

  // Sends the bytes one at a time, `gapMs` apart, for as long as the connection stays open;
  // returns how many were sent.
  int trickle(const QByteArray& bytes, int gapMs) {
    int sent = 0;
    for (const char byte : bytes) {
      if (failed()) break;
      socket_->write(&byte, 1);
      ++sent;
      QElapsedTimer gap;
      gap.start();
      runUntil([&] { return failed() || gap.elapsed() >= gapMs; });
    }
    return sent;
  }

  // Runs until the server has closed the connection, then splits what arrived.
  RawReply finish() {
    runUntil([this] { return failed(); });
    received_ += socket_->readAll();
    return parseRawReply(received_);
  }

 private:
  bool failed() const { return socket_->state() == QAbstractSocket::UnconnectedState; }

  template <typename Done>
  bool runUntil(Done done) {
    return runEventsUntil(done);
  }

  std::unique_ptr<QTcpSocket> socket_;
  QByteArray received_;
  bool connected_ = false;
};

inline RawReply rawExchange(int port, const QByteArray& request) {
  RawHttpConnection connection(port);
  if (!connection.connected()) return {};
  connection.send(request);
  return connection.finish();
}

}  // namespace tovik::test
