/*
 * Measures how long it takes to reach the server of a proxy configuration, many configurations at
 * a time. pingBatch runs one probe per configuration; the probe finds the server with
 * pingTargetOf, opens a TCP connection and, when the outbound uses TLS or REALITY, completes a TLS
 * handshake over it. One deadline, set when the probe starts, is handed down to each wait on the
 * socket. The helpers throw on failure and probe turns that into a result object, so one bad
 * configuration does not stop the others.
 */
#include "ping_batch.h"

#include "core_error.h"
#include "share_link.h"
#include "stream_link_codec.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/ssl.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

namespace tovik::corelib {

namespace {

using Clock = std::chrono::steady_clock;

// Owns one descriptor, -1 meaning none. connectTcp relies on the destructor to close a failed
// attempt on each continue.
struct Fd {
  int value = -1;
  ~Fd() {
    if (value >= 0) ::close(value);
  }
};

// A write to a connection the server has already dropped raises SIGPIPE, which would end
// the whole host process. The probe's thread blocks it, so the write just fails, and a
// pending one is taken back before the thread's mask is restored.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
  }
  ~SigpipeGuard() {
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGPIPE) == 1) {
      // The zero timeout keeps this from blocking. Restoring the mask with a SIGPIPE still pending
      // could deliver it at once.
      timespec zero{0, 0};
      sigtimedwait(&pipe_, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;

 private:
  sigset_t pipe_;
  sigset_t previous_;
};

// Whole milliseconds left, rounded down. The clamp matters: poll takes a negative timeout as "wait
// for ever", while 0 makes it look once and return.
int remainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Takes 443 as well as "443". At most five digits reach stoi, so it cannot overflow: "99999"
// converts and then fails the range check. A missing port arrives as null and ends in the throw.
int portValue(const Json& value) {
  if (value.is_number_integer() && value.get<long long>() >= 1 && value.get<long long>() <= 65535) {
    return static_cast<int>(value.get<long long>());
  }
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    if (!text.empty() && text.size() <= 5 && text.find_first_not_of("0123456789") == std::string::npos) {
      int port = std::stoi(text);
      if (port >= 1 && port <= 65535) return port;
    }
  }
  throw CoreError("the proxy outbound has no valid server port");
}

// The first entry of a server list, or the settings themselves in the flat form.
const Json& serverOf(const Json& settings, const char* listKey) {
  // The result refers into settings, whose document must outlive it. A list that is present but
  // empty is an error, not a reason to try the flat form.
  auto list = settings.find(listKey);
  if (list != settings.end() && list->is_array()) {
    if (list->empty() || !(*list)[0].is_object()) throw CoreError("the proxy outbound has no server");
    return (*list)[0];
  }
  return settings;
}

// True when poll reports anything, errors and hang-ups included, so the caller still has to ask
// what happened. After a signal the wait resumes with the time that is left.
bool waitFor(int fd, short events, Clock::time_point deadline) {
  pollfd p{fd, events, 0};
  for (;;) {
    int result = ::poll(&p, 1, remainingMs(deadline));
    if (result > 0) return true;
    if (result == 0) return false;
    if (errno != EINTR) return false;
  }
}

// Tries the resolved addresses in order under one deadline and hands the first connected socket to
// fd. A failed address only leaves its reason in lastError, which is reported if time remains at
// the end.
void connectTcp(Fd& fd, const PingTarget& target, Clock::time_point deadline) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int status = ::getaddrinfo(target.host.c_str(), std::to_string(target.port).c_str(), &hints, &found);
  if (status != 0) throw CoreError(std::string("cannot resolve the server: ") + gai_strerror(status));
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> list(found, freeaddrinfo);
  std::string lastError = "no address";
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    if (remainingMs(deadline) == 0) break;
    Fd attempt;
    // Non-blocking, so connect returns with EINPROGRESS and the waiting is done by waitFor under
    // the deadline.
    attempt.value = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (attempt.value < 0) continue;
    if (::connect(attempt.value, a->ai_addr, a->ai_addrlen) != 0 && errno != EINPROGRESS) {
      lastError = std::strerror(errno);
      continue;
    }
    if (!waitFor(attempt.value, POLLOUT, deadline)) {
      lastError = "timed out";
      continue;
    }
    // A socket also turns writable when the connection fails; SO_ERROR tells the two apart, 0
    // meaning connected.
    int socketError = 0;
    socklen_t length = sizeof socketError;
    ::getsockopt(attempt.value, SOL_SOCKET, SO_ERROR, &socketError, &length);
    if (socketError != 0) {
      lastError = std::strerror(socketError);
      continue;
    }
    // attempt gets the -1 that probe's fresh Fd held, so its destructor leaves the connected
    // socket open.
    std::swap(fd.value, attempt.value);
    return;
  }
  if (remainingMs(deadline) == 0) throw CoreError("connection timed out");
  throw CoreError("cannot connect to the server: " + lastError);
}

void handshakeTls(int fd, const PingTarget& target, Clock::time_point deadline) {
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
  if (!context) throw CoreError("TLS is unavailable");
  // Only the time of the handshake is measured and nothing is sent over it, so the
  // certificate is not what this probe judges.
  SSL_CTX_set_verify(context.get(), SSL_VERIFY_NONE, nullptr);
  std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(context.get()), SSL_free);
  if (!ssl) throw CoreError("TLS is unavailable");
  // SSL_set_fd does not take ownership: the Fd in probe still closes the socket.
  SSL_set_fd(ssl.get(), fd);
  unsigned char buffer[16];
  const std::string& name = target.serverName.empty() ? target.host : target.serverName;
  // Server Name Indication carries host names only, so an IPv4 or IPv6 literal is not sent.
  if (inet_pton(AF_INET, name.c_str(), buffer) != 1 && inet_pton(AF_INET6, name.c_str(), buffer) != 1) {
    SSL_set_tlsext_host_name(ssl.get(), name.c_str());
  }
  for (;;) {
    int result = SSL_connect(ssl.get());
    if (result == 1) return;
    int error = SSL_get_error(ssl.get(), result);
    // OpenSSL names the direction it waits for; 0 stands for any other error, which is final.
    short events = error == SSL_ERROR_WANT_READ ? POLLIN : error == SSL_ERROR_WANT_WRITE ? POLLOUT : 0;
    if (events == 0) throw CoreError("TLS handshake failed");
    if (!waitFor(fd, events, deadline)) throw CoreError("TLS handshake timed out");
  }
}

// The clock starts before parsing, so the delay includes the name lookup. An exception must not
// leave this function on a worker thread, where it would end the process.
Json probe(const std::string& text, int timeoutSeconds) {
  SigpipeGuard guard;
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::seconds(timeoutSeconds);
  try {
    PingTarget target = pingTargetOf(parseInputJson(text, "invalid configuration JSON"));
    Fd fd;
    connectTcp(fd, target, deadline);
    if (target.tls) handshakeTls(fd.value, target, deadline);
    auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    return Json{{"success", true}, {"delay", delay}, {"error", ""}};
  } catch (const std::exception& error) {
    return Json{{"success", false}, {"delay", -1}, {"error", error.what()}};
  }
}

}  // namespace

// Only the first proxy outbound counts: entries such as freedom are passed over, but a problem in
// the first proxy outbound throws instead of moving on to the next.
PingTarget pingTargetOf(const Json& config) {
  if (!config.is_object()) throw CoreError("the configuration must be a JSON object");
  auto outbounds = config.find("outbounds");
  if (outbounds == config.end() || !outbounds->is_array()) throw CoreError("the configuration has no outbounds");
  for (const auto& outbound : *outbounds) {
    if (!outbound.is_object()) continue;
    const std::string protocol = stringMember(outbound, "protocol");
    if (!isProxyProtocol(protocol)) continue;
    if (protocol == "hysteria" || protocol == "wireguard") {
      throw CoreError("the latency of " + protocol + " servers (UDP) cannot be measured by this core library");
    }
    auto settings = outbound.find("settings");
    if (settings == outbound.end() || !settings->is_object()) throw CoreError("the proxy outbound has no settings");
    const bool vnext = protocol == "vless" || protocol == "vmess";
    const Json& server = serverOf(*settings, vnext ? "vnext" : "servers");
    PingTarget target;
    target.host = stringMember(server, "address");
    if (target.host.empty()) throw CoreError("the proxy outbound has no server address");
    target.port = portValue(server.value("port", Json()));
    const Json stream = outbound.value("streamSettings", Json::object());
    const std::string security = stringMember(stream, "security");
    target.tls = security == "tls" || security == "reality";
    if (target.tls) {
      // REALITY has its own settings object. An empty name here makes handshakeTls fall back to
      // the host.
      const Json tls = stream.value(security == "tls" ? "tlsSettings" : "realitySettings", Json::object());
      target.serverName = stringMember(tls, "serverName");
    }
    return target;
  }
  throw CoreError("the configuration has no proxy outbound");
}

// Works in groups of 16, each joined before the next starts: 40 configurations run as 16, 16 and
// 8. results has its full size beforehand, so each worker fills its own element without a lock and
// the input order is kept.
Json pingBatch(const std::vector<std::string>& configs, int timeoutSeconds) {
  std::vector<Json> results(configs.size());
  constexpr std::size_t kParallel = 16;
  for (std::size_t begin = 0; begin < configs.size(); begin += kParallel) {
    std::vector<std::thread> workers;
    for (std::size_t i = begin; i < std::min(configs.size(), begin + kParallel); ++i) {
      try {
        workers.emplace_back([&, i] { results[i] = probe(configs[i], timeoutSeconds); });
      } catch (const std::system_error&) {
        results[i] = probe(configs[i], timeoutSeconds);  // no thread to spare: probe here
      }
    }
    for (auto& worker : workers) worker.join();
  }
  Json out = Json::array();
  for (auto& r : results) out.push_back(std::move(r));
  return out;
}

}  // namespace tovik::corelib
