#pragma once

// The local API's HTTP side: the current listener on 127.0.0.1 and the request pipeline. It
// answers only a local client that is not a browser and knows the token, runs one
// configuration request at a time and caps its body. It knows nothing of settings or
// configurations: the service hands it five functions. Lives on the UI thread.
//
// Our own small HTTP/1.1 reader on QTcpServer serves here rather than an HTTP server library:
// the checks must run in a fixed order around the body (some before any byte of it is read,
// some again after it), the whole body has one deadline rather than a per-read time-out, a body
// over the cap is drained rather than cut off, and the work behind a request is a coroutine on
// the UI thread.

#include <QCoroTask>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/async/completion.h"
#include "core/tools/json.h"
#include "service/advanced/local_api/local_api_exchange.h"
#include "service/advanced/local_api/local_api_listener.h"

namespace tovik {

// The time limits: the whole body, the request head from the connection's start, the close
// after a reply; and how many connections may be waiting for their head at once.
struct LocalApiServerLimits {
  std::chrono::milliseconds bodyTime{15000};
  std::chrono::milliseconds idleTime{10000};
  std::chrono::milliseconds closeTime{5000};
  std::size_t waitingHeads = 64;
};

class LocalApiServer {
 public:
  static constexpr qint64 kMaxBodyBytes = 16 * 1024 * 1024;

  struct Functions {
    std::function<std::string()> token;  // the current token, possibly empty
    std::function<bool()> ready;
    std::function<QCoro::Task<Json>()> information;  // an object; its keys follow "apiVersion"
    std::function<QCoro::Task<Json>(Json)> validate;
    std::function<QCoro::Task<Json>(Json)> compile;
  };

  using Limits = LocalApiServerLimits;

  explicit LocalApiServer(Functions functions, Limits limits = {});
  ~LocalApiServer();
  LocalApiServer(const LocalApiServer&) = delete;
  LocalApiServer& operator=(const LocalApiServer&) = delete;

  // Binds 127.0.0.1:port. Fails with SocketError when the port cannot be bound.
  static std::shared_ptr<LocalApiListener> bind(int port);

  // Makes a bound listener current and serves it; the previous one is force-closed.
  void attach(std::shared_ptr<LocalApiListener> listener);
  // Forgets the current listener and force-closes it.
  void close();
  std::optional<int> port() const;
  bool listening() const;

  // Completes once no validate or compile request holds the busy slot.
  QCoro::Task<void> waitUntilIdle();

  // The bearer comparison, in time that does not depend on where the texts differ.
  static bool matches(const std::string& expected, const QByteArray& received);

 private:
  struct State {
    Functions functions;
    Limits limits;
    std::shared_ptr<LocalApiListener> current;
    std::shared_ptr<Completion> busy;
  };

  static QCoro::Task<void> handle(std::shared_ptr<State> state, std::weak_ptr<LocalApiListener> listener,
                                  int listenerPort, std::shared_ptr<LocalApiExchange> exchange);
  static void respond(LocalApiExchange& exchange, int status, const Json& body);
  // The same with the body already written as compact JSON.
  static void respondBytes(LocalApiExchange& exchange, int status, const QByteArray& bytes);
  static void respondFailure(LocalApiExchange& exchange, int status, const std::string& code,
                             const std::string& message);

  std::shared_ptr<State> state_;
};

}  // namespace tovik
