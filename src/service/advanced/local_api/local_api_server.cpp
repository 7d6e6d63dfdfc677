/*
 * Serves the current listener and answers its requests. Each accepted socket becomes an exchange,
 * and handle takes it through the checks on caller, route, body and document before it calls the
 * service's functions. A refusal is thrown from whichever step finds it and becomes one reply at
 * the end of handle. The State object is shared: listener callbacks hold it weakly, while a
 * running request holds it strongly and can finish after the server is gone.
 */
#include "service/advanced/local_api/local_api_server.h"

#include <array>

#include "core/async/run_in_pool.h"
#include "core/errors/errors.h"
#include "service/advanced/local_api/local_api_http_failure.h"

namespace tovik {
namespace {

constexpr const char* kInfoPath = "/api/v1/info";
constexpr const char* kValidatePath = "/api/v1/config/validate";
constexpr const char* kCompilePath = "/api/v1/config/compile";
// The service's default information reply lists the same kinds as "supportedKinds"; the two lists
// must change together.
constexpr std::array<const char*, 4> kKinds = {"outbound", "routing", "advanced-routing", "raw"};

// One value exactly, or nothing.
std::optional<QByteArray> single(const LocalApiRequestHead& head, QByteArrayView name) {
  const std::vector<QByteArray> values = head.values(name);
  // A field sent twice is treated like a missing one, so no choice between conflicting values is
  // ever made.
  if (values.size() != 1) return std::nullopt;
  return values.front();
}

// Origin-form only: a path from the root with no query (not even an empty one). Absolute and
// authority forms, "*" and a network-path reference ("//host/...") are refused.
bool isPlainPath(const QByteArray& target) {
  return target.startsWith('/') && !target.startsWith("//") && !target.contains('?');
}

// Parameters are cut off before the comparison: "Application/JSON; charset=utf-8" becomes
// "application/json" and matches.
bool isJsonMediaType(const LocalApiRequestHead& head) {
  const std::optional<QByteArray> value = single(head, "content-type");
  if (!value) return false;
  const qsizetype parameters = value->indexOf(';');
  const QByteArray mediaType = (parameters < 0 ? *value : value->first(parameters)).trimmed().toLower();
  return mediaType == "application/json";
}

// Checks only the outer shape, so {"kind":"raw","text":"{"} passes and its text is left to
// validate or compile. "name" may be absent, but a null one is refused because it is not a string.
bool isSupportedRequest(const Json& request) {
  if (!request.is_object()) return false;
  const auto kind = request.find("kind");
  if (kind == request.end() || !kind->is_string()) return false;
  const std::string& name = kind->get_ref<const std::string&>();
  if (std::find(kKinds.begin(), kKinds.end(), name) == kKinds.end()) return false;
  const auto text = request.find("text");
  if (text == request.end() || !text->is_string()) return false;
  const auto given = request.find("name");
  return given == request.end() || given->is_string();
}

// Holds the busy slot and frees it however the request ends.
struct BusySlot {
  // Stays empty until the request takes the slot, so a request refused as busy does not release
  // the slot of the one still running.
  std::shared_ptr<Completion> slot;
  ~BusySlot() {
    if (slot) slot->set();
  }
};

}  // namespace

LocalApiServer::LocalApiServer(Functions functions, Limits limits) : state_(std::make_shared<State>()) {
  state_->functions = std::move(functions);
  state_->limits = limits;
}

LocalApiServer::~LocalApiServer() { close(); }

std::shared_ptr<LocalApiListener> LocalApiServer::bind(int port) { return LocalApiListener::bind(port); }

void LocalApiServer::attach(std::shared_ptr<LocalApiListener> listener) {
  // Attaching the current listener again must do nothing: it would otherwise end up as its own
  // predecessor and be force-closed below.
  if (!listener || listener == state_->current) return;
  const std::weak_ptr<LocalApiListener> weak = listener;
  const int port = listener->port();
  const std::weak_ptr<State> state = state_;
  const LocalApiExchange::Limits limits{state_->limits.idleTime, state_->limits.closeTime};
  // Each attached listener gets its own queue, so the limit on waiting heads counts its
  // connections alone.
  const auto heads = std::make_shared<LocalApiHeadQueue>(state_->limits.waitingHeads);
  // The new listener becomes current before it serves, because connections already waiting may be
  // handed over during serve and their requests must pass the isCurrent check.
  std::shared_ptr<LocalApiListener> previous = std::exchange(state_->current, std::move(listener));
  state_->current->serve(
      [state, weak, port, limits, heads](QTcpSocket* socket) {
        LocalApiExchange::start(socket, limits, heads, [state, weak, port](std::shared_ptr<LocalApiExchange> exchange) {
          if (auto live = state.lock()) handle(live, weak, port, std::move(exchange));
        });
      },
      [state, weak] {
        auto live = state.lock();
        auto failed = weak.lock();
        if (!live || !failed) return;
        // A late failure of a replaced listener must not clear its successor. The local shared
        // pointer keeps the failed listener alive until forceClose returns.
        if (live->current == failed) live->current.reset();
        failed->forceClose();
      });
  if (previous) previous->forceClose();
}

void LocalApiServer::close() {
  // Current is emptied before the connections drop, so a request still running already sees that
  // its listener is stale.
  std::shared_ptr<LocalApiListener> previous = std::move(state_->current);
  state_->current.reset();
  if (previous) previous->forceClose();
}

std::optional<int> LocalApiServer::port() const {
  if (!state_->current) return std::nullopt;
  return state_->current->port();
}

bool LocalApiServer::listening() const { return state_->current && state_->current->open(); }

QCoro::Task<void> LocalApiServer::waitUntilIdle() {
  // Keeps its own reference to the completion, since the next configuration request replaces
  // state->busy.
  const std::shared_ptr<Completion> busy = state_->busy;
  if (busy) co_await busy->wait();
}

bool LocalApiServer::matches(const std::string& expected, const QByteArray& received) {
  // Different lengths fail at once. For equal lengths every byte is visited and differences are
  // gathered with OR, which never clears a bit: 'a' against 'c' leaves 0x02, and the result stays
  // non-zero whatever follows.
  if (expected.size() != static_cast<std::size_t>(received.size())) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    difference |= static_cast<unsigned char>(expected[i]) ^ static_cast<unsigned char>(received[qsizetype(i)]);
  }
  return difference == 0;
}

// The parameters are taken by value because the coroutine outlives the call that starts it;
// references could dangle after the first suspension.
QCoro::Task<void> LocalApiServer::handle(std::shared_ptr<State> state, std::weak_ptr<LocalApiListener> listener,
                                         int listenerPort, std::shared_ptr<LocalApiExchange> exchange) {
  // Declared outside the try block so that the slot is freed only after the reply, refusals
  // included, has been handed to the exchange.
  BusySlot busy;
  std::optional<LocalApiHttpFailure> refusal;
  try {
    if (!exchange->head()) throw LocalApiRefusal::invalidAddress();
    const LocalApiRequestHead& head = *exchange->head();
    // An expired listener locks to null, and null would equal an empty current; the first test
    // rules that out.
    const auto isCurrent = [&] { return state->current && state->current == listener.lock(); };
    // Reads the token afresh at each call. An empty token matches nothing, so a bare "Bearer " is
    // not accepted before a token exists.
    const auto tokenMatches = [&] {
      const std::optional<QByteArray> authorization = single(head, "authorization");
      const std::string token = state->functions.token();
      return authorization && !token.empty() && matches("Bearer " + token, *authorization);
    };

    // 1 to 5: who is asking, before anything about the request itself is answered.
    if (!isCurrent()) throw LocalApiRefusal::staleListener();
    const std::optional<QByteArray> host = single(head, "host");
    if (!host || *host != "127.0.0.1:" + QByteArray::number(listenerPort) || !isPlainPath(head.target)) {
      throw LocalApiRefusal::invalidAddress();
    }
    // The mere presence of the field refuses the request, even with an empty value.
    if (!head.values("origin").empty()) throw LocalApiRefusal::browserOrigin();
    if (!tokenMatches()) throw LocalApiRefusal::invalidToken();
    if (!state->functions.ready()) throw LocalApiRefusal::notReady();

    // 6 to 9: the route.
    if (head.target == kInfoPath) {
      if (head.method != "GET") throw LocalApiRefusal::useGet();
      Json reply = Json::object({{"apiVersion", 1}});
      const Json information = co_await state->functions.information();
      for (const auto& [key, value] : information.items()) reply[key] = value;
      respond(*exchange, 200, reply);
      co_return;
    }
    if (head.target != kValidatePath && head.target != kCompilePath) throw LocalApiRefusal::unknownEndpoint();
    if (head.method != "POST") throw LocalApiRefusal::usePost();
    if (!isJsonMediaType(head)) throw LocalApiRefusal::unsupportedMedia();

    // 10 to 13: one configuration request at a time, with a bounded body.
    if (state->busy && !state->busy->isSet()) throw LocalApiRefusal::busy();
    // Nothing suspends between the busy test and this assignment, so on the one UI thread two
    // requests cannot both take the slot.
    busy.slot = Completion::create();
    state->busy = busy.slot;
    // A declared length over the cap is refused before the body is read; exactly 16777216 bytes
    // still pass. A chunked body declares no length, so for it the cap rests on readBody.
    if (head.contentLength && *head.contentLength > kMaxBodyBytes) throw LocalApiRefusal::tooLarge();
    const LocalApiBody body = co_await exchange->readBody(kMaxBodyBytes, state->limits.bodyTime);
    if (body.lost) co_return;
    if (body.timedOut) throw LocalApiRefusal::bodyTimedOut();
    if (body.tooLarge) throw LocalApiRefusal::tooLarge();

    // 14, 15: settings may have changed while the body arrived.
    if (!isCurrent() || !state->functions.ready()) throw LocalApiRefusal::staleListener();
    // The token is compared again, so a reset during the upload also refuses a request that began
    // with the old one.
    if (!tokenMatches()) throw LocalApiRefusal::invalidToken();

    // 16, 17: the request document.
    if (body.malformed) throw LocalApiRefusal::invalidJson();
    // Reading a body of megabytes, and below the work and the reply's text, happen on workers:
    // the window must not stand still while a large document is checked.
    Json request;
    bool readable = true;
    try {
      // The captured QByteArray keeps the bytes alive while the worker parses through a view that
      // does not own them.
      auto read = [bytes = body.bytes] {
        return parseJson(std::string_view(bytes.constData(), std::size_t(bytes.size())));
      };
      request = co_await runInPool(std::move(read));
    } catch (const FormatError&) {
      // Only a format error means bad JSON from the client; any other exception goes on to the
      // outer handler and is answered as internal.
      readable = false;
    }
    if (!readable) throw LocalApiRefusal::invalidJson();
    if (!isSupportedRequest(request)) throw LocalApiRefusal::invalidRequest();

    // 18: the work itself runs to its end whatever changes meanwhile.
    Json result;
    if (head.target == kValidatePath) {
      result = co_await state->functions.validate(std::move(request));
    } else {
      result = co_await state->functions.compile(std::move(request));
    }
    auto write = [result = std::move(result)] { return QByteArray::fromStdString(writeJsonCompact(result)); };
    const QByteArray reply = co_await runInPool(std::move(write));
    respondBytes(*exchange, 200, reply);
  } catch (const LocalApiHttpFailure& failure) {
    refusal = failure;
  } catch (...) {
    // The exception's own text is not passed on; the client gets only the fixed internal refusal.
    refusal = LocalApiRefusal::internal();
  }
  if (refusal) respondFailure(*exchange, refusal->status(), refusal->code(), refusal->message());
}

void LocalApiServer::respond(LocalApiExchange& exchange, int status, const Json& body) {
  QByteArray bytes;
  try {
    bytes = QByteArray::fromStdString(writeJsonCompact(body));
  } catch (...) {
    // Writing the body failed, so a 500 with a small fixed document replaces it. It is built here
    // because respondFailure calls respond and could come back to this point.
    status = 500;
    const LocalApiHttpFailure failure = LocalApiRefusal::internal();
    bytes = QByteArray::fromStdString(writeJsonCompact(Json::object(
        {{"apiVersion", 1},
         {"status", "notRun"},
         {"stage", "input"},
         {"diagnostics", Json::array({Json::object({{"code", failure.code()}, {"message", failure.message()}})})}})));
  }
  respondBytes(exchange, status, bytes);
}

// The length counts bytes, not characters: "é" in UTF-8 adds two. It must match the body, since
// the client uses it to find the end.
void LocalApiServer::respondBytes(LocalApiExchange& exchange, int status, const QByteArray& bytes) {
  QByteArray fields =
      "content-type: application/json; charset=utf-8\r\n"
      "cache-control: no-store\r\n"
      "x-content-type-options: nosniff\r\n"
      "connection: close\r\n"
      "content-length: " +
      QByteArray::number(bytes.size()) + "\r\n";
  // HTTP requires a 401 reply to name the authentication scheme it expects.
  if (status == 401) fields += "www-authenticate: Bearer\r\n";
  exchange.reply(status, fields, bytes);
}

void LocalApiServer::respondFailure(LocalApiExchange& exchange, int status, const std::string& code,
                                    const std::string& message) {
  const Json body =
      Json::object({{"apiVersion", 1},
                    {"status", "notRun"},
                    {"stage", "input"},
                    {"diagnostics", Json::array({Json::object({{"code", code}, {"message", message}})})}});
  respond(exchange, status, body);
}

}  // namespace tovik
