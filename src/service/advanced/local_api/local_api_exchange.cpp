#include "service/advanced/local_api/local_api_exchange.h"

#include <QTimer>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace tovik {
namespace {

constexpr qsizetype kMaxHeadBytes = 64 * 1024;
constexpr qsizetype kMaxChunkLineBytes = 4096;
// Unread bytes Qt keeps for the socket; beyond it the peer waits (TCP flow control), so a
// client that sends while nobody reads cannot fill memory.
constexpr qint64 kSocketReadBuffer = 1024 * 1024;

QByteArray reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 413: return "Content Too Large";
    case 415: return "Unsupported Media Type";
    case 503: return "Service Unavailable";
    default: return "Internal Server Error";
  }
}

std::optional<qint64> chunkSize(QByteArrayView line) {
  const qsizetype extension = line.indexOf(';');
  if (extension >= 0) line = line.first(extension);
  while (!line.isEmpty() && (line.back() == ' ' || line.back() == '\t')) line.chop(1);
  if (line.isEmpty() || line.size() > 15) return std::nullopt;
  qint64 value = 0;
  for (char c : line) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * 16 + digit;
  }
  return value;
}

// Ends the sending direction once everything is written, so the client sees the end of the
// reply while the rest of what it still sends is read and dropped (closing with unread data
// would reset the connection and could destroy the reply on the way).
void shutdownSending(QTcpSocket* socket) {
  const qintptr descriptor = socket->socketDescriptor();
  if (descriptor < 0) return;
#ifdef _WIN32
  ::shutdown(static_cast<SOCKET>(descriptor), SD_SEND);
#else
  ::shutdown(static_cast<int>(descriptor), SHUT_WR);
#endif
}

}  // namespace

LocalApiExchange::LocalApiExchange(QTcpSocket* socket, Limits limits, std::shared_ptr<LocalApiHeadQueue> heads,
                                   HeadReady headReady)
    : socket_(socket), limits_(limits), heads_(std::move(heads)), headReady_(std::move(headReady)) {}

void LocalApiExchange::start(QTcpSocket* socket, Limits limits, std::shared_ptr<LocalApiHeadQueue> heads,
                             HeadReady headReady) {
  std::shared_ptr<LocalApiExchange> self(new LocalApiExchange(socket, limits, std::move(heads), std::move(headReady)));
  socket->setReadBufferSize(kSocketReadBuffer);
  auto* timer = new QTimer(socket);
  timer->setSingleShot(true);
  self->timer_ = timer;
  // The socket's connections keep the exchange alive for as long as the socket exists.
  QObject::connect(timer, &QTimer::timeout, socket, [self] {
    if (self->phase_ == Phase::body) {
      self->body_.timedOut = true;
      self->finishBody();
    } else if (self->socket_) {
      self->socket_->abort();
    }
  });
  QObject::connect(socket, &QTcpSocket::readyRead, socket, [self] { self->onReadable(); });
  QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [self] { self->onWritten(); });
  QObject::connect(socket, &QTcpSocket::disconnected, socket, [self] { self->onGone(); });
  // The whole head within this one deadline: bytes that trickle in do not extend it.
  timer->start(limits.idle);
  if (self->heads_) self->heads_->admit(socket);
  if (socket->bytesAvailable() > 0) self->onReadable();
}

void LocalApiExchange::leaveHeadQueue() {
  if (heads_ && socket_) heads_->release(socket_);
  heads_.reset();
}

void LocalApiExchange::onReadable() {
  if (!socket_) return;
  switch (phase_) {
    case Phase::head:
      buffer_.append(socket_->readAll());
      onHeadBytes();
      break;
    case Phase::body: onBodyBytes(); break;
    case Phase::closing: socket_->readAll(); break;
    case Phase::waiting: break;  // left in the socket until the pipeline asks for the body
  }
}

void LocalApiExchange::onHeadBytes() {
  // Empty lines before the request line are allowed and skipped.
  qsizetype blank = 0;
  while (buffer_.size() - blank >= 2 && buffer_[blank] == '\r' && buffer_[blank + 1] == '\n') blank += 2;
  buffer_.remove(0, blank);
  // The end is looked for within the limit only: a head that ends past it is refused (head_
  // stays empty) whether it came in one write or in pieces.
  const QByteArrayView window = QByteArrayView(buffer_).first(std::min(buffer_.size(), kMaxHeadBytes));
  const qsizetype end = window.indexOf("\r\n\r\n");
  if (end < 0) {
    if (buffer_.size() < kMaxHeadBytes) return;
  } else {
    head_ = LocalApiRequestHead::parse(window.first(end));
    buffer_.remove(0, end + 4);
  }
  phase_ = Phase::waiting;
  timer_->stop();
  leaveHeadQueue();
  headReady_(shared_from_this());
}

QCoro::Task<LocalApiBody> LocalApiExchange::readBody(qint64 cap, std::chrono::milliseconds deadline) {
  auto self = shared_from_this();
  body_ = {};
  cap_ = cap;
  bodyDone_ = Completion::create();
  if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState) {
    body_.lost = true;
    LocalApiBody outcome = body_;
    co_return outcome;
  }
  phase_ = Phase::body;
  if (head_ && head_->chunked) {
    chunk_ = Chunk::size;
  } else {
    remaining_ = head_ && head_->contentLength ? *head_->contentLength : 0;
  }
  if (head_ && head_->expectContinue && buffer_.isEmpty() && socket_->bytesAvailable() == 0) {
    socket_->write("HTTP/1.1 100 Continue\r\n\r\n");
  }
  timer_->start(deadline);
  onBodyBytes();
  co_await bodyDone_->wait();
  LocalApiBody outcome = body_;
  body_.bytes.clear();
  co_return outcome;
}

void LocalApiExchange::onBodyBytes() {
  if (phase_ != Phase::body) return;
  if (socket_) buffer_.append(socket_->readAll());
  if (head_ && head_->chunked) {
    decodeChunks();
    return;
  }
  const qint64 taken = std::min<qint64>(remaining_, buffer_.size());
  takeBodyBytes(QByteArrayView(buffer_).first(taken));
  remaining_ -= taken;
  buffer_.clear();  // anything after the declared body is not read: the connection closes
  if (remaining_ == 0) finishBody();
}

void LocalApiExchange::takeBodyBytes(QByteArrayView bytes) {
  if (bytes.isEmpty()) return;
  if (!body_.tooLarge && body_.bytes.size() + bytes.size() <= cap_) {
    body_.bytes.append(bytes);
    return;
  }
  // Too large: keep nothing more (and drop what was kept), but read on to the end.
  body_.tooLarge = true;
  body_.bytes = QByteArray();
}

void LocalApiExchange::decodeChunks() {
  // Bytes are consumed by moving `at` and dropped from the buffer once at the end: removing each
  // piece from the front would move the rest every time, quadratic in a body of tiny chunks.
  qsizetype at = 0;
  decodeChunksFrom(at);
  if (phase_ == Phase::body) buffer_.remove(0, at);  // finishing the body cleared the buffer itself
}

void LocalApiExchange::decodeChunksFrom(qsizetype& at) {
  while (phase_ == Phase::body) {
    switch (chunk_) {
      case Chunk::size: {
        const qsizetype found = buffer_.indexOf("\r\n", at);
        const qsizetype end = found < 0 ? -1 : found - at;
        if (end < 0) {
          if (buffer_.size() - at > kMaxChunkLineBytes) {
            body_.malformed = true;
            finishBody();
          }
          return;
        }
        const std::optional<qint64> size = chunkSize(QByteArrayView(buffer_).sliced(at, end));
        at += end + 2;
        if (!size) {
          body_.malformed = true;
          finishBody();
          return;
        }
        // A chunk announced beyond what the body may still hold can never be taken: the
        // request is refused now instead of holding the busy slot while it trickles in.
        if (*size > cap_ - body_.bytes.size()) {
          body_.tooLarge = true;
          body_.bytes = QByteArray();
          finishBody();
          return;
        }
        remaining_ = *size;
        chunk_ = *size == 0 ? Chunk::trailer : Chunk::data;
        break;
      }
      case Chunk::data: {
        if (buffer_.size() == at) return;
        const qint64 taken = std::min<qint64>(remaining_, buffer_.size() - at);
        takeBodyBytes(QByteArrayView(buffer_).sliced(at, taken));
        at += taken;
        remaining_ -= taken;
        if (remaining_ == 0) chunk_ = Chunk::dataEnd;
        break;
      }
      case Chunk::dataEnd:
        if (buffer_.size() - at < 2) return;
        if (!QByteArrayView(buffer_).sliced(at).startsWith("\r\n")) {
          body_.malformed = true;
          finishBody();
          return;
        }
        at += 2;
        chunk_ = Chunk::size;
        break;
      case Chunk::trailer: {
        const qsizetype found = buffer_.indexOf("\r\n", at);
        const qsizetype end = found < 0 ? -1 : found - at;
        if (end < 0) {
          if (buffer_.size() - at > kMaxChunkLineBytes) {
            body_.malformed = true;
            finishBody();
          }
          return;
        }
        at += end + 2;
        if (end == 0) {
          chunk_ = Chunk::done;
          finishBody();
        }
        break;
      }
      case Chunk::done: return;
    }
  }
}

void LocalApiExchange::finishBody() {
  if (phase_ != Phase::body) return;
  phase_ = Phase::waiting;
  buffer_.clear();
  if (timer_) timer_->stop();
  if (bodyDone_) bodyDone_->set();
}

void LocalApiExchange::reply(int status, const QByteArray& fields, const QByteArray& body) {
  if (replied_) return;
  replied_ = true;
  if (phase_ == Phase::body) finishBody();
  phase_ = Phase::closing;
  buffer_.clear();
  if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState) return;
  QByteArray message = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
  message += fields;
  message += "\r\n";
  message += body;
  socket_->write(message);
  timer_->start(limits_.close);
  socket_->readAll();
}

void LocalApiExchange::onWritten() {
  if (phase_ == Phase::closing && socket_ && socket_->bytesToWrite() == 0) shutdownSending(socket_);
}

void LocalApiExchange::onGone() {
  leaveHeadQueue();
  if (phase_ == Phase::body) {
    body_.lost = true;
    finishBody();
  }
  phase_ = Phase::closing;
  if (timer_) timer_->stop();
  if (socket_) socket_->deleteLater();
}

}  // namespace tovik
