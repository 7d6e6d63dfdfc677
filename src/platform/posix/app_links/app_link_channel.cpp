#include "platform/posix/app_links/app_link_channel.h"

#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <sys/socket.h>
#include <unistd.h>

namespace tovik {

namespace {

// Wire form: a 32-bit count, then per argument a 32-bit length and that many UTF-8 bytes (all
// big-endian); the listener answers one byte when it took them.
constexpr char kAck = 'k';

QByteArray encode(const QStringList& arguments) {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out << quint32(arguments.size());
  for (const QString& argument : arguments) {
    const QByteArray utf8 = argument.toUtf8();
    out << quint32(utf8.size());
    out.writeRawData(utf8.constData(), int(utf8.size()));
  }
  return bytes;
}

// The arguments when `buffer` holds a whole message; none while more is to come. Sets `bad`
// for a message over the limits.
std::optional<QStringList> decode(const QByteArray& buffer, bool& bad) {
  QDataStream in(buffer);
  quint32 count = 0;
  in >> count;
  if (in.status() != QDataStream::Ok) return std::nullopt;
  if (count > quint32(AppLinkServer::kMaxArguments)) {
    bad = true;
    return std::nullopt;
  }
  QStringList arguments;
  for (quint32 i = 0; i < count; ++i) {
    quint32 length = 0;
    in >> length;
    if (in.status() != QDataStream::Ok) return std::nullopt;
    if (length > quint32(AppLinkServer::kMaxBytes)) {
      bad = true;
      return std::nullopt;
    }
    QByteArray utf8(int(length), Qt::Uninitialized);
    if (length > 0 && in.readRawData(utf8.data(), int(length)) != int(length)) return std::nullopt;
    arguments.append(QString::fromUtf8(utf8));
  }
  return arguments;
}

}  // namespace

long localPeerUid(qintptr descriptor) {
  struct ucred credentials {};
  socklen_t length = sizeof(credentials);
  if (descriptor < 0 || getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return -1;
  return long(credentials.uid);
}

AppLinkServer::AppLinkServer(QString socketPath, uid_t expectedUid, QObject* parent)
    : QObject(parent), socketPath_(std::move(socketPath)), expectedUid_(expectedUid) {
  // Only the owner may connect at all; the peer check below holds even where the file mode
  // cannot be set.
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, &AppLinkServer::accept);
}

AppLinkServer::AppLinkServer(QString socketPath, QObject* parent)
    : AppLinkServer(std::move(socketPath), ::getuid(), parent) {}

AppLinkServer::~AppLinkServer() { server_.close(); }

QString AppLinkServer::defaultSocketPath() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath();
  return folder + QStringLiteral("/tovik-links");
}

bool AppLinkServer::listen() {
  // Listening with access options replaces whatever file is at the path, so a live instance
  // is looked for first; a socket that nobody answers on is left over and removed.
  QLocalSocket probe;
  probe.connectToServer(socketPath_);
  if (probe.waitForConnected(1000)) return false;
  QLocalServer::removeServer(socketPath_);
  if (server_.listen(socketPath_)) return true;
  qWarning().noquote() << "Link socket failed:" << server_.errorString();
  return false;
}

void AppLinkServer::accept() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    const long peer = localPeerUid(socket->socketDescriptor());
    if (peer < 0 || uid_t(peer) != expectedUid_) {
      qWarning().noquote() << "Link hand-over refused: the starting process belongs to another user";
      socket->abort();
      socket->deleteLater();
      emit peerRefused();
      continue;
    }
    auto buffer = std::make_shared<QByteArray>();
    QPointer<QLocalSocket> guard(socket);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
      buffer->append(socket->readAll());
      bool bad = buffer->size() > kMaxBytes + 1024;
      const auto arguments = bad ? std::nullopt : decode(*buffer, bad);
      if (bad) {
        qWarning().noquote() << "Link hand-over refused: the message is too large";
        socket->abort();
        return;
      }
      if (!arguments) return;
      socket->write(&kAck, 1);
      socket->flush();
      socket->disconnectFromServer();
      emit argumentsReceived(*arguments);
    });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  }
}

bool handOverToRunningInstance(const QString& socketPath, const QStringList& arguments, int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(socketPath);
  if (!socket.waitForConnected(timeoutMs)) return false;
  const long peer = localPeerUid(socket.socketDescriptor());
  if (peer < 0 || uid_t(peer) != ::getuid()) {
    qWarning().noquote() << "Link hand-over skipped: the listener belongs to another user";
    return false;
  }
  socket.write(encode(arguments));
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  while (socket.bytesAvailable() < 1) {
    if (!socket.waitForReadyRead(timeoutMs)) return false;
  }
  char answer = 0;
  return socket.read(&answer, 1) == 1 && answer == kAck;
}

}  // namespace tovik
