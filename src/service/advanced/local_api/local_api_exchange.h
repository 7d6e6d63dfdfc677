#pragma once

// One request on one accepted connection of the local API. It reads the request head (one
// deadline from the connection's start, the idle time limit, never restarted by bytes that
// trickle in; at most 64 KiB however it arrives), hands it to the pipeline, reads the body only when the pipeline asks
// for it (within the whole-body deadline, keeping at most the cap and draining the rest), and
// writes the one reply, after which the connection is closed. Runs on the thread of its socket.
//
// The exchange never logs what it reads: request heads carry the bearer token.

#include <QByteArray>
#include <QPointer>
#include <QTcpSocket>
#include <QCoroTask>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/async/completion.h"
#include "service/advanced/local_api/local_api_head_queue.h"
#include "service/advanced/local_api/local_api_request_head.h"

class QTimer;

namespace tovik {

struct LocalApiBody {
  QByteArray bytes;
  bool tooLarge = false;   // more than the cap arrived; only the first bytes were kept
  bool malformed = false;  // broken chunked framing
  bool timedOut = false;   // not complete within the deadline
  bool lost = false;       // the connection ended first
};

class LocalApiExchange : public std::enable_shared_from_this<LocalApiExchange> {
 public:
  struct Limits {
    std::chrono::milliseconds idle{10000};
    std::chrono::milliseconds close{5000};
  };
  // Called once the head has arrived; `head()` is empty when it was not well-formed.
  using HeadReady = std::function<void(std::shared_ptr<LocalApiExchange>)>;

  // Takes over the socket (its parent stays the owner) and starts reading. The connection
  // waits in `heads` until its head is complete.
  static void start(QTcpSocket* socket, Limits limits, std::shared_ptr<LocalApiHeadQueue> heads, HeadReady headReady);

  const std::optional<LocalApiRequestHead>& head() const { return head_; }

  // Reads the whole body. Never fails: the outcome says what happened.
  QCoro::Task<LocalApiBody> readBody(qint64 cap, std::chrono::milliseconds deadline);

  // Writes the reply (status line, the given fields, the body) and closes the connection.
  // Later calls do nothing; a connection that is gone drops the reply silently.
  void reply(int status, const QByteArray& fields, const QByteArray& body);

  bool connected() const { return socket_ && socket_->state() == QAbstractSocket::ConnectedState; }

 private:
  enum class Phase { head, waiting, body, closing };
  enum class Chunk { size, data, dataEnd, trailer, done };

  LocalApiExchange(QTcpSocket* socket, Limits limits, std::shared_ptr<LocalApiHeadQueue> heads, HeadReady headReady);
  void leaveHeadQueue();

  void onReadable();
  void onHeadBytes();
  void onBodyBytes();
  void takeBodyBytes(QByteArrayView bytes);
  void decodeChunks();
  void decodeChunksFrom(qsizetype& at);
  void finishBody();
  void onGone();
  void onWritten();

  QPointer<QTcpSocket> socket_;
  Limits limits_;
  std::shared_ptr<LocalApiHeadQueue> heads_;
  HeadReady headReady_;
  Phase phase_ = Phase::head;
  QByteArray buffer_;
  std::optional<LocalApiRequestHead> head_;
  QPointer<QTimer> timer_;

  // Body reading.
  qint64 cap_ = 0;
  qint64 remaining_ = 0;  // declared length still to come, or the current chunk's rest
  Chunk chunk_ = Chunk::size;
  LocalApiBody body_;
  std::shared_ptr<Completion> bodyDone_;
  bool replied_ = false;
};

}  // namespace tovik
