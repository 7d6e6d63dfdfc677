#pragma once

// One running Tovik per user. The first instance listens on a local socket in the user's
// private runtime folder; a later start connects, hands over its command-line arguments (the
// launch link among them) and ends. Both ends check the other's user through the socket's peer
// credentials: arguments from any other user are dropped, and a start never hands its link to
// a listener that belongs to someone else.

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <sys/types.h>

namespace tovik {

class AppLinkServer : public QObject {
  Q_OBJECT

 public:
  // Limits of one hand-over: a link may be 262,144 characters, and a start passes few arguments.
  static constexpr int kMaxArguments = 16;
  static constexpr qint64 kMaxBytes = 4 * 1024 * 1024;

  // `expectedUid`: the user whose starts are accepted (this process's user).
  explicit AppLinkServer(QString socketPath, uid_t expectedUid, QObject* parent = nullptr);
  explicit AppLinkServer(QString socketPath, QObject* parent = nullptr);
  ~AppLinkServer() override;

  // Starts listening; a socket left behind by an instance that is gone is replaced. False when
  // another instance answers on it or the socket cannot be made.
  bool listen();
  QString socketPath() const { return socketPath_; }

  // The per-user socket: "tovik-links" in the user's runtime folder.
  static QString defaultSocketPath();

 signals:
  // The arguments of a later start, in order (possibly none).
  void argumentsReceived(const QStringList& arguments);
  // A connection from another user was dropped.
  void peerRefused();

 private:
  void accept();

  QString socketPath_;
  uid_t expectedUid_;
  QLocalServer server_;
};

// Hands `arguments` to the instance listening on `socketPath`. True only when an instance of
// this user took them; false when none runs (or the listener is not this user's).
bool handOverToRunningInstance(const QString& socketPath, const QStringList& arguments, int timeoutMs = 3000);

// The user id of the peer of a connected local socket, or -1 when it cannot be read.
long localPeerUid(qintptr descriptor);

}  // namespace tovik
