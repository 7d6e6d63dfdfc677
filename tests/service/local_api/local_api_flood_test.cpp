// The local API in a program of its own, started with a low descriptor limit, while hundreds of
// tokenless connections trickle their request heads a byte at a time: an authorised request is
// still answered. Loopback only; the flood is bounded in count and time.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "raw_http_client.h"
#include "support/test_paths.h"

namespace tovik::test {
namespace {

constexpr rlim_t kDescriptorLimit = 256;
constexpr int kTricklers = 300;
const std::string kToken = "flood-test-token";

// A client socket on 127.0.0.1, never blocking; closed with the object.
class Connection {
 public:
  explicit Connection(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ >= 0) ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  ~Connection() {
    if (fd_ >= 0) ::close(fd_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Whether the connection is up now (waits at most `ms`).
  bool ready(int ms = 0) {
    if (fd_ < 0 || failed_) return false;
    pollfd entry{fd_, POLLOUT, 0};
    if (::poll(&entry, 1, ms) != 1) return false;
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length);
    failed_ = error != 0 || (entry.revents & (POLLERR | POLLHUP)) != 0;
    return !failed_;
  }

  // Still connecting: neither up nor failed.
  bool pending() {
    if (fd_ < 0 || failed_) return false;
    pollfd entry{fd_, POLLOUT, 0};
    return ::poll(&entry, 1, 0) == 0;
  }

  // Sends what fits now; false once the connection is gone.
  bool send(const std::string& bytes) {
    if (!ready()) return false;
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && errno != EAGAIN) failed_ = true;
    return !failed_;
  }

  // What has arrived so far, without waiting; false once the peer has closed.
  bool receive(std::string& into) {
    char buffer[4096];
    for (;;) {
      const ssize_t got = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got > 0) {
        into.append(buffer, static_cast<std::size_t>(got));
        continue;
      }
      return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
  }

 private:
  int fd_;
  bool failed_ = false;
};

TEST(LocalApiFlood, AnAuthorisedRequestIsAnsweredWhileHundredsOfHeadsTrickleUnderALowDescriptorLimit) {
  QProcess host;
  host.setProgram(requiredTestPath("TOVIK_LOCAL_API_HOST"));
  host.setArguments({QString::fromStdString(kToken)});
  host.setChildProcessModifier([] {
    const rlimit limit{kDescriptorLimit, kDescriptorLimit};
    ::setrlimit(RLIMIT_NOFILE, &limit);
  });
  host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  host.start();
  ASSERT_TRUE(host.waitForStarted(10000));
  int port = 0;
  for (QDeadlineTimer deadline(20000); port == 0 && !deadline.hasExpired();) {
    if (!host.canReadLine() && !host.waitForReadyRead(500)) continue;
    const QByteArray line = host.readLine().trimmed();
    if (line.startsWith("PORT ")) port = line.mid(5).toInt();
  }
  ASSERT_GT(port, 0) << "the host did not start";

  // Hundreds of connections without a token, each sending one byte of a head now and then.
  const std::string head =
      "GET /api/v1/info HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nX-Pad: " + std::string(200, 'p');
  std::vector<std::unique_ptr<Connection>> tricklers;
  for (int i = 0; i < kTricklers; ++i) tricklers.push_back(std::make_unique<Connection>(port));
  std::size_t sentBytes = 0;
  const auto trickle = [&] {
    for (auto& trickler : tricklers) trickler->send(head.substr(sentBytes, 1));
    ++sentBytes;
  };
  // Every trickler gets through the connection queue (the kernel may need a retry or two when
  // it is full) and sends its first bytes before the authorised request is made.
  for (QDeadlineTimer deadline(8000); !deadline.hasExpired();) {
    trickle();
    const bool settled = std::none_of(tricklers.begin(), tricklers.end(), [](auto& t) { return t->pending(); });
    if (settled && sentBytes >= 3) break;
    QThread::msleep(500);
  }

  Connection authorised(port);
  ASSERT_TRUE(authorised.ready(5000)) << "the program no longer accepts connections";
  ASSERT_TRUE(authorised.send("GET /api/v1/info HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nAuthorization: Bearer " + kToken + "\r\n\r\n"));
  std::string received;
  for (QDeadlineTimer deadline(5000); authorised.receive(received) && !deadline.hasExpired();) {
    trickle();
    QThread::msleep(100);
  }
  const RawReply reply = parseRawReply(QByteArray::fromStdString(received));
  ASSERT_TRUE(reply.answered) << "no answer within 5 s";
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.json.value("appVersion", ""), "host");
  EXPECT_EQ(host.state(), QProcess::Running);

  tricklers.clear();
  host.closeWriteChannel();
  if (!host.waitForFinished(10000)) {
    host.kill();
    host.waitForFinished(5000);
  }
}

}  // namespace
}  // namespace tovik::test
