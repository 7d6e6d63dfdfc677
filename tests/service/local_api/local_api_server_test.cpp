// The local API's HTTP server, spoken to over real sockets on 127.0.0.1 with raw request bytes.

#include "service/advanced/local_api/local_api_server.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTcpServer>

#include "core/errors/errors.h"
#include "raw_http_client.h"
#include "support/run_task.h"

namespace tovik {
namespace {

using test::RawHttpConnection;
using test::RawReply;
using test::rawExchange;

// Checks what a client sees of LocalApiServer: status, headers, JSON body, and whether a
// connection is answered, kept or dropped. A ServerFixture supplies the token, the readiness flag
// and the work as lambdas over its own fields, so a test can change them while a request is under
// way. Request text is written with placeholders, completed by fill() once the port is known, and
// sent either whole through rawExchange or step by step through a RawHttpConnection. Tests about a
// half-sent body first wait for "100 Continue", which proves that the head was accepted before
// they act.
const std::string kToken = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNO_-";  // 43 characters

// A server with stand-in work: the handlers answer which route they served.
struct ServerFixture {
  // Read through the lambda at each call, so an assignment after construction changes what the
  // running server accepts.
  std::string token = kToken;
  bool ready = true;
  bool failInformation = false;
  bool failHandler = false;
  // Counts validate and compile calls only, and counts them before a simulated failure. Zero
  // therefore proves that a request was refused before any configuration work began.
  int handled = 0;
  std::unique_ptr<LocalApiServer> server;
  std::shared_ptr<LocalApiListener> listener;

  // The lambdas capture this, so the fixture has to stay at one address for as long as its server
  // exists; the tests keep it as a local and never copy or move it.
  explicit ServerFixture(LocalApiServer::Limits limits = {}) {
    LocalApiServer::Functions functions;
    functions.token = [this] { return token; };
    functions.ready = [this] { return ready; };
    functions.information = [this]() -> QCoro::Task<Json> {
      if (failInformation) throw StateError("information failed");
      co_return Json::object({{"appVersion", "1.2.3"},
                              {"coreVersion", "25.1"},
                              {"platform", "linux"},
                              {"supportedKinds", {"outbound", "routing", "advanced-routing", "raw"}}});
    };
    // Builds one handler for each route. The reply carries the route name and the received kind,
    // which shows both where the request was dispatched and that its parsed body arrived.
    const auto handler = [this](const char* route) {
      return [this, route](Json request) -> QCoro::Task<Json> {
        ++handled;
        if (failHandler) throw StateError("handler failed");
        co_return Json::object({{"route", route}, {"kind", request["kind"]}});
      };
    };
    functions.validate = handler("validate");
    functions.compile = handler("compile");
    server = std::make_unique<LocalApiServer>(std::move(functions), limits);
    // Port 0 lets the system pick an unused port, so fixtures do not collide with each other or
    // with other programs.
    listener = LocalApiServer::bind(0);
    server->attach(listener);
  }

  // Precondition: the server is listening, because the port is an empty optional after close().
  // The value is read anew each time and follows a newly attached listener.
  int port() const { return *server->port(); }
};

// Replaces {P} and {T} in the whole text, body included, and then normalises line ends. A body
// passed through here must hold neither placeholder nor a bare line feed, or its length would no
// longer match the Content-Length that post() computed. The token must not contain {T}, since the
// search starts again after each replacement.
QByteArray fill(std::string text, int port, const std::string& token = kToken) {
  for (std::size_t at; (at = text.find("{P}")) != std::string::npos;) text.replace(at, 3, std::to_string(port));
  for (std::size_t at; (at = text.find("{T}")) != std::string::npos;) text.replace(at, 3, token);
  // Bare line feeds of the table become CRLF; CRLF already written stays.
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // "GET\n\n" becomes "GET\r\n\r\n": the second line feed follows a line feed, not a carriage
    // return, so it gets its own. The check of the previous character keeps "\r\n" from turning
    // into "\r\r\n".
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return QByteArray::fromStdString(out);
}

// Leaves {P} and {T} in the head, so the result still has to go through fill(). Content-Length
// counts only the body and is not affected by those replacements. Lines given in extra must end
// with their own CRLF.
QByteArray post(const std::string& path, const std::string& body, const std::string& extra = "",
                const std::string& contentType = "application/json") {
  return QByteArray::fromStdString("POST " + path +
                                   " HTTP/1.1\r\nHost: 127.0.0.1:{P}\r\nAuthorization: Bearer {T}\r\n" +
                                   "Content-Type: " + contentType + "\r\n" + extra +
                                   "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
}

// 26 bytes long, a number the chunked and the split uploads below depend on. The text member is
// itself a string that holds "{}", not a nested object.
const std::string kValidBody = R"({"kind":"raw","text":"{}"})";

// One request with its expected answer. The last two fields default to a ready server with the
// usual token, so only rows about those states need to set them.
struct Row {
  const char* name;
  std::string request;
  int status;
  const char* code;  // empty: a handler's or the information reply
  const char* message;
  bool ready = true;
  // Changes the server's side only: fill() still writes kToken for {T}. The row that empties it
  // spells out its Authorization line without a token.
  std::string serverToken = kToken;
};

// Every refusal of the pipeline in check order, and the requests that pass.
TEST(LocalApiServerRequests, AnswerEachRequestAsTheCheckOrderSays) {
  const std::string info = "GET /api/v1/info HTTP/1.1\nHost: 127.0.0.1:{P}\nAuthorization: Bearer {T}\n\n";
  // Several rows break two rules at once, and the answer tells which check comes first. A
  // localhost Host without a token gives 400, not 401; an empty Origin without a token gives 403;
  // an unknown path without a token gives 401; the same path with a token on a server that is not
  // ready gives 503, not 404. In the chunked row the sizes are hexadecimal: 5 and 15 stand for 5 +
  // 21 = 26 bytes, the whole of kValidBody.
  const std::vector<Row> rows = {
      {"malformed request line", "GET\n\n", 400, "request", "Invalid local API address"},
      {"localhost host before the token", "GET /x HTTP/1.1\nHost: localhost:{P}\n\n", 400, "request",
       "Invalid local API address"},
      {"host without port", "GET /api/v1/info HTTP/1.1\nHost: 127.0.0.1\nAuthorization: Bearer {T}\n\n", 400, "request",
       "Invalid local API address"},
      {"two host fields", "GET /api/v1/info HTTP/1.1\nHost: 127.0.0.1:{P}\nHost: 127.0.0.1:{P}\n\n", 400, "request",
       "Invalid local API address"},
      {"lone question mark", "GET /api/v1/info? HTTP/1.1\nHost: 127.0.0.1:{P}\nAuthorization: Bearer {T}\n\n", 400,
       "request", "Invalid local API address"},
      {"query", "GET /api/v1/info?a=1 HTTP/1.1\nHost: 127.0.0.1:{P}\nAuthorization: Bearer {T}\n\n", 400, "request",
       "Invalid local API address"},
      {"absolute target",
       "GET http://127.0.0.1:{P}/api/v1/info HTTP/1.1\nHost: 127.0.0.1:{P}\nAuthorization: Bearer {T}\n\n", 400,
       "request", "Invalid local API address"},
      {"authority in the target", "GET //127.0.0.1:{P}/api/v1/info HTTP/1.1\nHost: 127.0.0.1:{P}\n\n", 400, "request",
       "Invalid local API address"},
      {"empty origin before the token", "GET /api/v1/info HTTP/1.1\nHost: 127.0.0.1:{P}\nOrigin:\n\n", 403, "origin",
       "Browser requests are not allowed"},
      {"origin with a token",
       "GET /api/v1/info HTTP/1.1\nHost: 127.0.0.1:{P}\nOrigin: http://127.0.0.1:{P}\nAuthorization: Bearer {T}\n\n",
       403, "origin", "Browser requests are not allowed"},
      {"no token on an unknown path", "GET /nothing HTTP/1.1\nHost: 127.0.0.1:{P}\n\n", 401, "authentication",
       "Local API token is invalid"},
      {"last character differs",
       "GET /api/v1/info HTTP/1.1\nHost: 127.0.0.1:{P}\nAuthorization: Bearer " + kToken.substr(0, 42) + "X\n\n", 401,
       "authentication", "Local API token is invalid"},
      {"one character more", "GET /api/v1/info HTTP/1.1\nHost: 127.0.0.1:{P}\nAuthorization: Bearer {T}x\n\n", 401,
       "authentication", "Local API token is invalid"},
      {"other scheme word", "GET /api/v1/info HTTP/1.1\nHost: 127.0.0.1:{P}\nAuthorization: bearer {T}\n\n", 401,
       "authentication", "Local API token is invalid"},
      {"token twice",
       "GET /api/v1/info HTTP/1.1\nHost: 127.0.0.1:{P}\nAuthorization: Bearer {T}\nAuthorization: Bearer {T}\n\n", 401,
       "authentication", "Local API token is invalid"},
      {"empty current token", "GET /api/v1/info HTTP/1.1\nHost: 127.0.0.1:{P}\nAuthorization: Bearer \n\n", 401,
       "authentication", "Local API token is invalid", true, ""},
      {"not ready", "GET /nothing HTTP/1.1\nHost: 127.0.0.1:{P}\nAuthorization: Bearer {T}\n\n", 503, "unavailable",
       "App services are not ready", false},
      {"information by POST", post("/api/v1/info", kValidBody).toStdString(), 405, "method",
       "Use GET for this endpoint"},
      {"unknown path with the token",
       "GET /api/v1/nothing HTTP/1.1\nHost: 127.0.0.1:{P}\nAuthorization: Bearer {T}\n\n", 404, "endpoint",
       "Unknown local API endpoint"},
      {"trailing slash", post("/api/v1/config/validate/", kValidBody).toStdString(), 404, "endpoint",
       "Unknown local API endpoint"},
      {"validate by GET", "GET /api/v1/config/validate HTTP/1.1\nHost: 127.0.0.1:{P}\nAuthorization: Bearer {T}\n\n",
       405, "method", "Use POST for this endpoint"},
      {"plain text",
       "POST /api/v1/config/validate HTTP/1.1\nHost: 127.0.0.1:{P}\nAuthorization: Bearer {T}\n"
       "Content-Type: text/plain\nContent-Length: 2\n\n{}",
       415, "contentType", "Use application/json"},
      {"no content type",
       "POST /api/v1/config/validate HTTP/1.1\nHost: 127.0.0.1:{P}\nAuthorization: Bearer {T}\nContent-Length: 2\n\n{}",
       415, "contentType", "Use application/json"},
      {"declared length one over the cap",
       "POST /api/v1/config/compile HTTP/1.1\nHost: 127.0.0.1:{P}\nAuthorization: Bearer {T}\n"
       "Content-Type: application/json\nContent-Length: 16777217\n\n",
       413, "size", "Configuration request is too large"},
      {"empty body", post("/api/v1/config/validate", "").toStdString(), 400, "request",
       "Request body must be a JSON object"},
      {"broken JSON", post("/api/v1/config/validate", "{\"kind\":").toStdString(), 400, "request",
       "Request body must be a JSON object"},
      {"invalid UTF-8", post("/api/v1/config/validate", "{\"kind\":\"raw\",\"text\":\"\xff\"}").toStdString(), 400,
       "request", "Request body must be a JSON object"},
      {"a NUL byte and garbage after a document",
       post("/api/v1/config/validate", kValidBody + std::string("\0garbage", 8)).toStdString(), 400, "request",
       "Request body must be a JSON object"},
      {"array", post("/api/v1/config/validate", "[]").toStdString(), 400, "request",
       "Provide a supported kind and original text"},
      {"null name", post("/api/v1/config/validate", R"({"kind":"raw","text":"{}","name":null})").toStdString(), 400,
       "request", "Provide a supported kind and original text"},
      {"unknown kind", post("/api/v1/config/validate", R"({"kind":"xray","text":"{}"})").toStdString(), 400, "request",
       "Provide a supported kind and original text"},
      {"text not a text", post("/api/v1/config/compile", R"({"kind":"raw","text":{}})").toStdString(), 400, "request",
       "Provide a supported kind and original text"},
      {"charset parameter accepted",
       post("/api/v1/config/validate", kValidBody, "", "Application/JSON ; charset=utf-8").toStdString(), 200, "", ""},
      {"chunked body",
       "POST /api/v1/config/compile HTTP/1.1\nHost: 127.0.0.1:{P}\nAuthorization: Bearer {T}\n"
       "Content-Type: application/json\nTransfer-Encoding: chunked\n\n5\r\n{\"kin\r\n15;x=1\r\nd\":\"raw\",\"text\":\"{}\"}\r\n"
       "0\r\n\r\n",
       200, "", ""},
      {"information", info, 200, "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new server for each row keeps the handled count and the changed token or readiness from
    // leaking into the next one.
    ServerFixture fixture;
    fixture.ready = row.ready;
    fixture.token = row.serverToken;
    const RawReply reply = rawExchange(fixture.port(), fill(row.request, fixture.port()));
    // Stops here if the connection ended without a reply, since the checks below would then only
    // compare empty values.
    ASSERT_TRUE(reply.answered);
    EXPECT_EQ(reply.status, row.status);
    EXPECT_EQ(reply.code(), row.code);
    EXPECT_EQ(reply.message(), row.message);
    // The challenge header belongs to 401 alone; the other statuses must come without it.
    EXPECT_EQ(reply.header("www-authenticate"), row.status == 401 ? "Bearer" : "");
    EXPECT_EQ(reply.header("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(reply.header("cache-control"), "no-store");
    EXPECT_EQ(reply.header("x-content-type-options"), "nosniff");
    EXPECT_EQ(reply.header("connection"), "close");
    // Compared with the bytes really received, so a reply that was cut short or announced the
    // wrong length fails.
    EXPECT_EQ(reply.header("content-length"), std::to_string(reply.body.size()));
    EXPECT_EQ(reply.headers.count("server"), 0u);
    // Tests the first character: an empty code is just the terminating zero, which skips the error
    // document for the rows that succeed.
    if (*row.code) {
      // Compares the whole document, so an extra or missing member fails too. The code and message
      // can be pasted in unescaped because none in the table contains a quote or backslash.
      EXPECT_EQ(reply.json,
                Json::parse(R"({"apiVersion":1,"status":"notRun","stage":"input","diagnostics":[{"code":")" +
                            std::string(row.code) + R"(","message":")" + row.message + R"("}]})"));
      EXPECT_EQ(fixture.handled, 0);
    }
  }
}

TEST(LocalApiServerRequests, InformationAndHandlerRepliesCarryTheirDocuments) {
  ServerFixture fixture;
  const RawReply info = rawExchange(
      fixture.port(),
      fill("GET /api/v1/info HTTP/1.1\nHost: 127.0.0.1:{P}\nAuthorization: Bearer {T}\n\n", fixture.port()));
  // Compared as text, not as parsed JSON, which also pins the order of the members and the absence
  // of spaces. The apiVersion member does not come from the fixture's information function; the
  // server adds it.
  EXPECT_EQ(info.body.toStdString(), R"({"apiVersion":1,"appVersion":"1.2.3","coreVersion":"25.1","platform":"linux",)"
                                     R"("supportedKinds":["outbound","routing","advanced-routing","raw"]})");
  const RawReply validated =
      rawExchange(fixture.port(), fill(post("/api/v1/config/validate", kValidBody).toStdString(), fixture.port()));
  // The handler's document is passed on unchanged: unlike the information reply, it gets no
  // apiVersion.
  EXPECT_EQ(validated.json, Json::parse(R"({"route":"validate","kind":"raw"})"));
  const RawReply compiled =
      rawExchange(fixture.port(), fill(post("/api/v1/config/compile", kValidBody).toStdString(), fixture.port()));
  EXPECT_EQ(compiled.json, Json::parse(R"({"route":"compile","kind":"raw"})"));
}

TEST(LocalApiServerRequests, FailuresOfTheWorkAreInternalErrors) {
  ServerFixture fixture;
  // Both kinds of work fail here, since information and configuration requests call different
  // functions and each failure has to be caught.
  fixture.failInformation = true;
  fixture.failHandler = true;
  const RawReply info = rawExchange(
      fixture.port(),
      fill("GET /api/v1/info HTTP/1.1\nHost: 127.0.0.1:{P}\nAuthorization: Bearer {T}\n\n", fixture.port()));
  EXPECT_EQ(info.status, 500);
  EXPECT_EQ(info.code(), "internal");
  // The exceptions say "information failed" and "handler failed". The client must get this general
  // message instead, so internal error text does not leave the server.
  EXPECT_EQ(info.message(), "Local API request failed");
  const RawReply handler =
      rawExchange(fixture.port(), fill(post("/api/v1/config/validate", kValidBody).toStdString(), fixture.port()));
  EXPECT_EQ(handler.status, 500);
  EXPECT_EQ(handler.message(), "Local API request failed");
  // The busy slot was released: the next request runs.
  fixture.failHandler = false;
  // Had the failed request kept the slot, this one would be answered 409.
  EXPECT_EQ(rawExchange(fixture.port(), fill(post("/api/v1/config/validate", kValidBody).toStdString(), fixture.port()))
                .status,
            200);
}

// A body of exactly the cap: {"kind":"raw","text":"xxx…"} padded to 16,777,216 bytes.
std::string bodyOfSize(qint64 size) {
  const std::string head = R"({"kind":"raw","text":")";
  const std::string tail = R"("})";
  // The fixed parts take 22 + 2 = 24 bytes, so a size of 16,777,216 gives 16,777,192 letters. The
  // size must be at least 24, because the subtraction is unsigned.
  return head + std::string(std::size_t(size) - head.size() - tail.size(), 'x') + tail;
}

// Encodes a body with HTTP's chunked transfer coding: a hexadecimal size line, the data and a CRLF
// for each piece, then a chunk of size zero as the end. With piece 3 the 26 bytes of kValidBody
// become eight chunks of 3 and one of 2. The piece must be greater than zero for the loop to
// advance.
std::string chunked(const std::string& body, std::size_t piece) {
  std::string out;
  for (std::size_t at = 0; at < body.size(); at += piece) {
    const std::string part = body.substr(at, piece);
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", part.size());
    out += size + part + "\r\n";
  }
  return out + "0\r\n\r\n";
}

// The boundary is taken from both sides: exactly the cap passes, one byte more is refused. The
// chunked form matters because it has no total length that the server could reject from the head.
TEST(LocalApiServerBody, TheCapHoldsForDeclaredAndChunkedBodies) {
  ServerFixture fixture;
  const std::string atCap = bodyOfSize(LocalApiServer::kMaxBodyBytes);
  const std::string overCap = bodyOfSize(LocalApiServer::kMaxBodyBytes + 1);
  const std::string chunkedHead =
      "POST /api/v1/config/validate HTTP/1.1\r\nHost: 127.0.0.1:{P}\r\nAuthorization: Bearer {T}\r\n"
      "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
  struct Case {
    const char* name;
    QByteArray request;
    int status;
  };
  // The first case builds the head for an empty body, swaps in the real length and appends the
  // body after fill(), which so never has to scan 16 MiB. In the second, pieces of 1 MiB make
  // sixteen full chunks that reach the cap exactly, and a last chunk of one byte goes over it.
  const std::vector<Case> cases = {
      {"declared at the cap",
       fill(post("/api/v1/config/validate", "").toStdString(), fixture.port())
               .replace("Content-Length: 0", "Content-Length: " + QByteArray::number(qint64(atCap.size()))) +
           QByteArray::fromStdString(atCap),
       200},
      {"chunked one byte over",
       fill(chunkedHead, fixture.port()) + QByteArray::fromStdString(chunked(overCap, 1 << 20)), 413},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RawReply reply = rawExchange(fixture.port(), c.request);
    EXPECT_EQ(reply.status, c.status);
    if (c.status == 413) EXPECT_EQ(reply.message(), "Configuration request is too large");
  }
  // Only the body at the cap reached the handler; both cases share this fixture.
  EXPECT_EQ(fixture.handled, 1);
}

// A chunk that announces more than the body may still hold is refused when its size line
// arrives: waiting for it would hold the one busy slot until the body deadline and end in 408.
TEST(LocalApiServerBody, AChunkAnnouncedBeyondTheCapIsRefusedAtOnce) {
  struct Case {
    const char* name;
    std::string sent;  // the body as far as the client sends it, which stops there
  };
  // The first chunk of the second case uses 5 bytes and leaves room for the cap minus 5.
  // Announcing the cap minus 4, fffffc in hexadecimal, is therefore one byte too many, although
  // that chunk alone would fit under the cap.
  const std::string cap = [] {
    char size[32];
    std::snprintf(size, sizeof size, "%llx", static_cast<unsigned long long>(LocalApiServer::kMaxBodyBytes - 4));
    return std::string(size);
  }();
  const std::vector<Case> cases = {
      {"a chunk of about 10^18 bytes", "DE0B6B3A7640000\r\n{\"kind\""},
      {"a chunk beyond what the first one left", "5\r\n{\"kin\r\n" + cap + "\r\nd\":"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LocalApiServer::Limits limits;
    // Short enough that a server which waits for the announced data ends the test soon, with 408
    // instead of the expected 413.
    limits.bodyTime = std::chrono::seconds(3);
    ServerFixture fixture(limits);
    RawHttpConnection upload(fixture.port());
    // The client sends only the start of the announced chunk, so the refusal cannot come from
    // counting received bytes.
    upload.send(
        fill("POST /api/v1/config/validate HTTP/1.1\r\nHost: 127.0.0.1:{P}\r\nAuthorization: Bearer {T}\r\n"
             "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n" +
                 c.sent,
             fixture.port()));
    const RawReply reply = upload.finish();
    EXPECT_EQ(reply.status, 413);
    EXPECT_EQ(reply.message(), "Configuration request is too large");
    EXPECT_EQ(fixture.handled, 0);
  }
}

// The head of a validate request that announces its body and waits for the go-ahead, which
// the server gives once it starts reading: the moment the request holds the busy slot.
QByteArray announcedHead(int port, std::size_t length) {
  return fill(
      "POST /api/v1/config/validate HTTP/1.1\nHost: 127.0.0.1:{P}\nAuthorization: Bearer {T}\n"
      "Content-Type: application/json\nExpect: 100-continue\nContent-Length: " +
          std::to_string(length) + "\n\n",
      port);
}

TEST(LocalApiServerBody, ASecondConfigurationRequestIsBusyWhileInformationStillAnswers) {
  ServerFixture fixture;
  RawHttpConnection first(fixture.port());
  first.send(announcedHead(fixture.port(), kValidBody.size()));
  // Without this wait the second request could arrive before the first one holds the slot, and the
  // 409 below would depend on timing.
  ASSERT_TRUE(first.waitFor("100 Continue"));

  // The first request is for validate and this one for compile: both routes share the one slot.
  // The information request that follows does not need it.
  const RawReply second =
      rawExchange(fixture.port(), fill(post("/api/v1/config/compile", kValidBody).toStdString(), fixture.port()));
  EXPECT_EQ(second.status, 409);
  EXPECT_EQ(second.code(), "busy");
  EXPECT_EQ(second.message(), "Another configuration request is running");
  const RawReply info = rawExchange(
      fixture.port(),
      fill("GET /api/v1/info HTTP/1.1\nHost: 127.0.0.1:{P}\nAuthorization: Bearer {T}\n\n", fixture.port()));
  EXPECT_EQ(info.status, 200);

  first.send(QByteArray::fromStdString(kValidBody));
  EXPECT_EQ(first.finish().status, 200);
  bool idle = false;
  // The closure needs a name that outlives the task: the coroutine reaches its captured references
  // through the closure object, which must exist until the coroutine has finished.
  auto wait = [&]() -> QCoro::Task<void> {
    co_await fixture.server->waitUntilIdle();
    idle = true;
  };
  test::runTask(wait());
  EXPECT_TRUE(idle);
}

// The token and the readiness are checked a second time once the body is complete, so work does
// not start on a permission that was withdrawn during a slow upload.
TEST(LocalApiServerBody, ChangesDuringTheUploadAreSeenAfterTheBody) {
  struct Case {
    const char* name;
    std::function<void(ServerFixture&)> change;
    int status;
    const char* message;
  };
  // The new token also has 43 characters, so length alone does not tell it apart. The message for
  // "disabled" differs from the "App services are not ready" given before the body, which shows
  // that the later check answered.
  const std::vector<Case> cases = {
      {"token reset", [](ServerFixture& f) { f.token = std::string(43, 'Z'); }, 401, "Local API token is invalid"},
      {"disabled", [](ServerFixture& f) { f.ready = false; }, 503, "Local API is unavailable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServerFixture fixture;
    RawHttpConnection upload(fixture.port());
    upload.send(announcedHead(fixture.port(), kValidBody.size()));
    // The go-ahead proves that the head passed with the old values, so the refusal can only come
    // from the check after the body.
    ASSERT_TRUE(upload.waitFor("100 Continue"));
    upload.send(QByteArray::fromStdString(kValidBody.substr(0, 5)));
    c.change(fixture);
    upload.send(QByteArray::fromStdString(kValidBody.substr(5)));
    const RawReply reply = upload.finish();
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.message(), c.message);
    EXPECT_EQ(fixture.handled, 0);
  }
}

TEST(LocalApiServerBody, AReplacedListenerDropsItsUploadAndTheNewOneServes) {
  ServerFixture fixture;
  // Kept before the exchange, because port() reports the new listener's port afterwards.
  const int oldPort = fixture.port();
  RawHttpConnection upload(oldPort);
  upload.send(announcedHead(oldPort, kValidBody.size()));
  ASSERT_TRUE(upload.waitFor("100 Continue"));
  fixture.server->attach(LocalApiServer::bind(0));
  // The upload ends without any reply, not with an error status.
  EXPECT_FALSE(upload.finish().answered);
  // The fixture's listener field still refers to the old listener, so attach() has to close it and
  // cannot rely on the last reference going away.
  EXPECT_FALSE(RawHttpConnection(oldPort).connected());
  // A 200 here also shows that the dropped upload gave back the busy slot.
  EXPECT_EQ(rawExchange(fixture.port(), fill(post("/api/v1/config/validate", kValidBody).toStdString(), fixture.port()))
                .status,
            200);
}

TEST(LocalApiServerBody, AChunkedBodyArrivingInPiecesSplitAnywhereIsReadWhole) {
  ServerFixture fixture;
  RawHttpConnection upload(fixture.port());
  upload.send(
      fill("POST /api/v1/config/validate HTTP/1.1\r\nHost: 127.0.0.1:{P}\r\nAuthorization: Bearer {T}\r\n"
           "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n",
           fixture.port()));
  // Pieces of two bytes cut size lines, data and the CRLF after each chunk in every place.
  const QByteArray body = QByteArray::fromStdString(chunked(kValidBody, 3));
  // A full chunk is 8 bytes long, so the cuts fall between the CR and LF of its size line, inside
  // its data, before its closing CRLF and at its end. The last data chunk has only 2 bytes of data
  // and is 7 long, which puts a cut inside its closing CRLF.
  for (qsizetype at = 0; at < body.size(); at += 2) {
    upload.send(body.mid(at, 2));
    // Lets pending socket events run between the writes, so the pieces do not simply pile up into
    // one read.
    QCoreApplication::processEvents();
  }
  const RawReply reply = upload.finish();
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(fixture.handled, 1);
}

TEST(LocalApiServerBody, ABodyThatTricklesPastTheDeadlineTimesOut) {
  LocalApiServer::Limits limits;
  // Only 3 of the 26 announced bytes are sent, so this deadline is what ends the request.
  limits.bodyTime = std::chrono::milliseconds(200);
  ServerFixture fixture(limits);
  RawHttpConnection upload(fixture.port());
  upload.send(announcedHead(fixture.port(), kValidBody.size()));
  ASSERT_TRUE(upload.waitFor("100 Continue"));
  upload.send(QByteArray::fromStdString(kValidBody.substr(0, 3)));
  const RawReply reply = upload.finish();
  EXPECT_EQ(reply.status, 408);
  EXPECT_EQ(reply.code(), "timeout");
  EXPECT_EQ(reply.message(), "Request body timed out");
  EXPECT_EQ(fixture.handled, 0);
}

// An authorised information request whose head, end included, is exactly `size` bytes.
QByteArray infoHeadOfSize(int port, qsizetype size) {
  const QByteArray start =
      fill("GET /api/v1/info HTTP/1.1\nHost: 127.0.0.1:{P}\nAuthorization: Bearer {T}\nX-Pad: ", port);
  const QByteArray end = "\r\n\r\n";
  // The padding is worked out from the finished start, since the number of digits in the port
  // changes its length.
  return start + QByteArray(size - start.size() - end.size(), 'p') + end;
}

TEST(LocalApiServerHead, AHeadOverSixtyFourKibibytesIsRefusedHoweverItArrives) {
  struct Case {
    qsizetype size;
    int pieces;  // 1: in one write
    int status;
  };
  // 65,536 bytes, the closing blank line included, are still accepted and 65,537 are not. Each
  // size is sent in one write and in 50, because a limit tested only between reads could miss a
  // head that arrives complete at once.
  const std::vector<Case> cases = {
      {64 * 1024, 1, 200},      {64 * 1024, 50, 200}, {64 * 1024 + 1, 1, 400},
      {64 * 1024 + 1, 50, 400}, {70000, 1, 400},      {70000, 50, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes in " + std::to_string(c.pieces) + " writes");
    ServerFixture fixture;
    const QByteArray head = infoHeadOfSize(fixture.port(), c.size);
    ASSERT_EQ(head.size(), c.size);
    RawHttpConnection connection(fixture.port());
    ASSERT_TRUE(connection.connected());
    // Rounded up so that the pieces cover the head in at most 50 writes: 70,000 bytes give 1,400
    // each, and 65,536 give 1,311 with a shorter last one.
    const qsizetype piece = (head.size() + c.pieces - 1) / c.pieces;
    // The server may refuse before everything is sent: with 1,400 bytes a write, the 47th passes
    // the limit. Sending stops once the connection is closed.
    for (qsizetype at = 0; at < head.size() && !connection.closed(); at += piece) {
      connection.send(head.mid(at, piece));
      QCoreApplication::processEvents();
    }
    const RawReply reply = connection.finish();
    ASSERT_TRUE(reply.answered);
    EXPECT_EQ(reply.status, c.status);
    if (c.status == 400) EXPECT_EQ(reply.code(), "request");
  }
}

TEST(LocalApiServerHead, BytesTricklingInDoNotExtendTheHeadDeadline) {
  LocalApiServer::Limits limits;
  // The deadline covers the whole head. If each byte restarted it, gaps of 50 ms would never reach
  // 300 ms and a client could hold its connection open for as long as it kept sending.
  limits.idleTime = std::chrono::milliseconds(300);
  ServerFixture fixture(limits);
  RawHttpConnection connection(fixture.port());
  ASSERT_TRUE(connection.connected());
  // A byte every 50 ms, for far longer than the deadline: each gap is well inside it.
  const QByteArray head =
      fill("GET /api/v1/info HTTP/1.1\nHost: 127.0.0.1:{P}\nX-Pad: " + std::string(60, 'p') + "\n\n", fixture.port());
  const int sent = connection.trickle(head, 50);
  EXPECT_LT(sent, head.size()) << "the connection outlived its head deadline";
  EXPECT_TRUE(connection.closed());
  // A late head is closed without a reply, whereas a late body gets 408.
  EXPECT_FALSE(connection.finish().answered);
}

TEST(LocalApiServerHead, PastTheBoundTheOldestConnectionWithoutAHeadIsClosed) {
  LocalApiServer::Limits limits;
  limits.waitingHeads = 4;
  ServerFixture fixture(limits);
  std::vector<std::unique_ptr<RawHttpConnection>> waiting;
  // Six unfinished heads against a bound of four: the fifth connection pushes out the first and
  // the sixth pushes out the second. Connecting one after another fixes which is the oldest.
  for (int i = 0; i < 6; ++i) {
    waiting.push_back(std::make_unique<RawHttpConnection>(fixture.port()));
    ASSERT_TRUE(waiting.back()->connected());
    waiting.back()->send("GET /api");
  }
  ASSERT_TRUE(test::runEventsUntil([&] { return waiting[0]->closed() && waiting[1]->closed(); }));
  for (int i = 2; i < 6; ++i) EXPECT_FALSE(waiting[i]->closed()) << i;

  // A whole request still gets through; it takes the place of the oldest one waiting.
  const RawReply reply = rawExchange(
      fixture.port(),
      fill("GET /api/v1/info HTTP/1.1\nHost: 127.0.0.1:{P}\nAuthorization: Bearer {T}\n\n", fixture.port()));
  EXPECT_EQ(reply.status, 200);
  EXPECT_TRUE(test::runEventsUntil([&] { return waiting[2]->closed(); }));
  for (int i = 3; i < 6; ++i) EXPECT_FALSE(waiting[i]->closed()) << i;
  // Those that finish their head leave the queue and are answered as usual.
  waiting[5]->send(fill(" HTTP/1.1\nHost: 127.0.0.1:{P}\n\n", fixture.port()));
  // Together with the first part this reads "GET /api HTTP/1.1". It carries no token, and that is
  // checked before the path, hence 401 and not 404.
  EXPECT_EQ(waiting[5]->finish().status, 401);
}

TEST(LocalApiServerListener, ListensOnIpv4LoopbackOnly) {
  ServerFixture fixture;
  EXPECT_TRUE(fixture.server->listening());
  EXPECT_TRUE(RawHttpConnection(fixture.port()).connected());
  // The same port on the IPv6 loopback address must refuse, so the listener is not bound to every
  // local address.
  EXPECT_FALSE(RawHttpConnection(fixture.port(), QHostAddress(QHostAddress::LocalHostIPv6)).connected());
}

TEST(LocalApiServerListener, ABusyPortCannotBeBoundAndCloseStopsListening) {
  ServerFixture fixture;
  // The port is held by the fixture's own listener, so a second bind has to throw and not share
  // it.
  EXPECT_THROW(LocalApiServer::bind(fixture.port()), SocketError);
  // Read before close(), after which port() has no value to give.
  const int port = fixture.port();
  fixture.server->close();
  EXPECT_FALSE(fixture.server->listening());
  EXPECT_EQ(fixture.server->port(), std::nullopt);
  EXPECT_FALSE(RawHttpConnection(port).connected());
}

// The expected text is the whole header value, scheme word included. The cases cover a different
// last character, one character too many, one too few, nothing at all and a scheme in lower case.
TEST(LocalApiServerToken, MatchesOnlyTheWholeExpectedText) {
  struct Case {
    const char* received;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"Bearer abc", true}, {"Bearer abd", false}, {"Bearer abcd", false},
      {"Bearer ab", false}, {"", false},           {"bearer abc", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.received);
    EXPECT_EQ(LocalApiServer::matches("Bearer abc", c.received), c.matches);
  }
}

}  // namespace
}  // namespace tovik
