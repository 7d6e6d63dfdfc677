// The download client against a real HTTPS server on 127.0.0.1: headers on every hop, the
// redirect rules, the size and time limits, and the release feed.
#include <QFile>
#include <QUrl>
#include <functional>
#include <set>

#include "core/constants/platform.h"
#include "core/errors/app_failure.h"
#include "core/errors/failure_details.h"
#include "core/network/net_client.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "https_test_server.h"

namespace tovik::test {
namespace {

using namespace std::chrono_literals;

const QString kUserAgent = QStringLiteral("Zoro/4.0 Tovik/1.2.3 (P; build:45; %1)").arg(QLatin1String(kPlatformWord));
const DownloadRequestHeaders kHeaders{QStringLiteral("  age1publickey "), QStringLiteral("device-1")};

// Expects the call to fail with an AppFailure of this category, code and cause text.
template <typename F>
void expectFailure(F&& call, FailureCategory category, const std::string& code, const std::string& cause) {
  try {
    call();
    ADD_FAILURE() << "no failure, expected " << code;
  } catch (const AppFailure& failure) {
    EXPECT_EQ(failure.category(), category);
    EXPECT_EQ(failure.code(), code);
    EXPECT_EQ(failureDetails(failure.cause()), cause);
  }
}

QString encoded(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

class NetClientTest : public HttpsServerSuite<> {
 protected:
  std::unique_ptr<NetClient> client(std::chrono::milliseconds receiveTimeout = 60s) const {
    NetClientOptions options = serverClientOptions(*server_);
    options.receiveTimeout = receiveTimeout;
    options.releaseFeedUrl = server_->url("/feed");
    return std::make_unique<NetClient>(options);
  }

  HttpsTestServer& server() const { return *server_; }
};

TEST_F(NetClientTest, EveryHopCarriesExactlyTheApplicationsHeaders) {
  auto net = client();
  const HttpTextResponse response = runTask(net->getTextResponse(server().url("/chain/2"), kHeaders));
  EXPECT_EQ(response.statusCode, 200);
  EXPECT_EQ(response.body, QStringLiteral("end"));

  const auto log = server().takeLog();
  ASSERT_EQ(log.size(), 3u);
  // Besides ours, only what the HTTP engine itself always sends.
  const std::set<QString> allowed = {"host",       "connection", "accept-encoding", "accept-language",
                                     "user-agent", "x-hwid",     "x-age-public-key"};
  for (const auto& request : log) {
    EXPECT_EQ(request.header("user-agent"), kUserAgent) << request.path.toStdString();
    EXPECT_EQ(request.header("x-hwid"), QStringLiteral("device-1"));
    EXPECT_EQ(request.header("x-age-public-key"), QStringLiteral("age1publickey"));
    for (const auto& [name, value] : request.headers) EXPECT_TRUE(allowed.count(name)) << name.toStdString();
  }
}

TEST_F(NetClientTest, ABlankAgeKeySendsNoKeyHeader) {
  auto net = client();
  runTask(net->getTextResponse(server().url("/ok"), {QStringLiteral("   "), QStringLiteral("device-1")}));
  const auto log = server().takeLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].header("x-age-public-key"), std::nullopt);
  EXPECT_EQ(log[0].header("x-hwid"), QStringLiteral("device-1"));
}

TEST_F(NetClientTest, EightRedirectsAreFollowedAndANinthFails) {
  auto net = client();
  EXPECT_EQ(runTask(net->getTextResponse(server().url("/chain/8"), kHeaders)).body, QStringLiteral("end"));
  EXPECT_EQ(server().takeLog().size(), 9u);

  for (const QString& path : {QStringLiteral("/chain/9"), QStringLiteral("/nolocation")}) {
    expectFailure([&] { runTask(net->getTextResponse(server().url(path), kHeaders)); }, FailureCategory::network,
                  "redirect", "Missing redirect location or too many redirects");
  }
  EXPECT_EQ(server().takeLog().size(), 10u) << "nine requests for the chain, one without location";
}

TEST_F(NetClientTest, ARedirectToPlainHttpFailsBeforeItIsFollowed) {
  auto net = client();
  const QString target = QStringLiteral("http://127.0.0.1:%1/ok").arg(server().port());
  expectFailure([&] { runTask(net->getTextResponse(server().url("/redirect?to=" + encoded(target)), kHeaders)); },
                FailureCategory::network, "redirect", "Download redirected to a non-HTTPS URL");
  EXPECT_EQ(server().takeLog().size(), 1u);
}

TEST_F(NetClientTest, LeavingTheOriginDropsTheDeviceIdForGoodButKeepsTheAgeKey) {
  auto net = client();
  // First origin, then another port of the same host, then back to the first origin.
  const QString back = server().url("/ok");
  const QString away = server().url("/redirect?to=" + encoded(back), server().otherPort());
  runTask(net->getTextResponse(server().url("/redirect?to=" + encoded(away)), kHeaders));

  const auto log = server().takeLog();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].header("x-hwid"), QStringLiteral("device-1"));
  EXPECT_EQ(log[1].port, server().otherPort());
  EXPECT_EQ(log[1].header("x-hwid"), std::nullopt);
  EXPECT_EQ(log[2].header("x-hwid"), std::nullopt);
  for (const auto& request : log) EXPECT_EQ(request.header("x-age-public-key"), QStringLiteral("age1publickey"));
}

TEST_F(NetClientTest, AnErrorStatusFailsWithTheResponseAttached) {
  auto net = client();
  try {
    runTask(net->getTextResponse(server().url("/status/404"), kHeaders));
    ADD_FAILURE() << "no failure";
  } catch (const HttpStatusError& error) {
    EXPECT_EQ(error.response().statusCode, 404);
    EXPECT_EQ(error.response().headers.value("X-Provider"), QStringLiteral("yes"));
    EXPECT_EQ(failureDetails(std::make_exception_ptr(error)), "HTTP 404");
  }
}

TEST_F(NetClientTest, ATextBodyOverSixteenMebibytesFailsCleanly) {
  auto net = client();
  const qint64 limit = NetClient::kMaxTextBytes;
  // A compressed body counts what it decodes to: 16 MiB of one letter travel in a few KiB.
  for (const QString& path :
       {QStringLiteral("/bytes/%1").arg(limit + 1), QStringLiteral("/bytes/%1?chunked").arg(limit + 1),
        QStringLiteral("/gzip/%1").arg(limit + 1)}) {
    expectFailure([&] { runTask(net->getTextResponse(server().url(path), kHeaders)); }, FailureCategory::network,
                  "tooLarge", "The download is larger than 16 MiB");
  }
}

TEST_F(NetClientTest, ACompressedTextBodyIsDecoded) {
  auto net = client();
  const HttpTextResponse response = runTask(net->getTextResponse(server().url("/gzip/100000"), kHeaders));
  EXPECT_EQ(response.body, QString(100000, QLatin1Char('x')));
}

// The bytes form hands the body over as it arrived (a byte order mark and bytes that are not
// UTF-8 stay; the text form replaces them), decompressed, and under the same size limit.
TEST_F(NetClientTest, TheBytesFormKeepsTheBodyAsReceived) {
  auto net = client();
  TempDir dir;
  static constexpr char kRaw[] = "\xEF\xBB\xBF#profile-title: \xD8\xB3\n\xFF\xFE\x00vless://id@host:443";
  const QByteArray raw(kRaw, sizeof(kRaw) - 1);
  QFile file(dir.file(QStringLiteral("body")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(raw);
  file.close();
  const QString path = QStringLiteral("/file?path=") + encoded(file.fileName());

  const HttpTextResponse bytes = runTask(net->getBytesResponse(server().url(path), kHeaders));
  EXPECT_EQ(bytes.statusCode, 200);
  EXPECT_EQ(bytes.bytes, raw);
  EXPECT_EQ(bytes.body, std::nullopt);
  const HttpTextResponse text = runTask(net->getTextResponse(server().url(path), kHeaders));
  EXPECT_EQ(text.body, QString::fromUtf8(raw));
  EXPECT_NE(text.body->toUtf8(), raw);

  EXPECT_EQ(runTask(net->getBytesResponse(server().url("/gzip/100000"), kHeaders)).bytes, QByteArray(100000, 'x'));
  expectFailure(
      [&] {
        runTask(net->getBytesResponse(server().url(QStringLiteral("/bytes/%1").arg(NetClient::kMaxTextBytes + 1)),
                                      kHeaders));
      },
      FailureCategory::network, "tooLarge", "The download is larger than 16 MiB");
}

// A body of exactly the limit arrives whole, in room sized from its declared length or grown as
// its chunks come; one that declares more than it sends before the server hangs up fails.
TEST_F(NetClientTest, ABodyAtTheLimitArrivesWholeWithOrWithoutItsLength) {
  auto net = client();
  const qint64 limit = NetClient::kMaxTextBytes;
  for (const QString& path : {QStringLiteral("/bytes/%1").arg(limit), QStringLiteral("/bytes/%1?chunked").arg(limit),
                              QStringLiteral("/bytes/1")}) {
    const QByteArray bytes = runTask(net->getBytesResponse(server().url(path), kHeaders)).bytes;
    const qint64 expected = path == QStringLiteral("/bytes/1") ? 1 : limit;
    EXPECT_EQ(bytes.size(), expected) << path.toStdString();
    EXPECT_EQ(bytes.count('x'), expected) << path.toStdString();
  }
}

TEST_F(NetClientTest, ASilentServerTripsTheIdleLimit) {
  auto net = client(300ms);
  try {
    runTask(net->getTextResponse(server().url("/slow"), kHeaders));
    ADD_FAILURE() << "no failure";
  } catch (const HttpClientError& error) {
    EXPECT_EQ(error.kind(), HttpClientErrorKind::receiveTimeout);
  }
}

TEST_F(NetClientTest, EndlessHeadersAreRefusedAtTheCap) {
  auto net = client();
  try {
    runTask(net->getTextResponse(server().url("/endless-headers"), kHeaders));
    ADD_FAILURE() << "no failure";
  } catch (const HttpProtocolError& error) {
    EXPECT_EQ(error.message(), "Response headers exceed the size limit");
  }
  EXPECT_EQ(runTask(net->getBytes(server().url("/endless-headers"))), std::nullopt);
  // The client stays usable: the next download is read as usual.
  EXPECT_EQ(runTask(net->getTextResponse(server().url("/ok"), kHeaders)).body, QStringLiteral("hello"));
}

TEST_F(NetClientTest, HeaderLinesArrivingSlowlyCountAsSignsOfLife) {
  // Eight lines 0.15 s apart: longer in all than the idle limit, each gap well inside it.
  auto net = client(600ms);
  const HttpTextResponse response = runTask(net->getTextResponse(server().url("/trickle-headers"), kHeaders));
  EXPECT_EQ(response.body, QStringLiteral("hello"));
  EXPECT_EQ(response.headers.value("x-trickle-7"), QStringLiteral("7"));
}

TEST_F(NetClientTest, AHeadDrippingPastItsDeadlineFailsThoughEachGapIsShort) {
  // Eight lines 0.15 s apart, each gap well inside the silence limit, the whole head not
  // within its deadline.
  NetClientOptions options = serverClientOptions(*server_);
  options.receiveTimeout = 600ms;
  options.headerTimeout = 500ms;
  NetClient net(options);
  try {
    runTask(net.getTextResponse(server().url("/trickle-headers"), kHeaders));
    ADD_FAILURE() << "no failure";
  } catch (const HttpClientError& error) {
    EXPECT_EQ(error.kind(), HttpClientErrorKind::receiveTimeout);
  }
  // The client stays usable: a prompt head is read as usual.
  EXPECT_EQ(runTask(net.getTextResponse(server().url("/ok"), kHeaders)).body, QStringLiteral("hello"));
}

// A server that sends one byte a second never trips the silence limit and answers its head at
// once; only the whole download's deadline ends it, for every kind of download, redirects
// included.
TEST_F(NetClientTest, EveryDownloadEndsByItsOverallDeadline) {
  NetClientOptions options = serverClientOptions(*server_);
  options.downloadTimeout = 2500ms;
  options.releaseFeedUrl = server_->url("/redirect?to=/drip");
  NetClient net(options);
  const auto timedOut = [](const std::exception_ptr& failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const HttpClientError& error) {
      return error.kind() == HttpClientErrorKind::receiveTimeout;
    } catch (...) {
      return false;
    }
  };
  struct Case {
    const char* name;
    std::function<QCoro::Task<void>()> download;
  };
  const std::vector<Case> cases = {
      {"text", [&]() -> QCoro::Task<void> { co_await net.getTextResponse(server().url("/drip"), kHeaders); }},
      {"text after a redirect",
       [&]() -> QCoro::Task<void> { co_await net.getTextResponse(server().url("/redirect?to=/drip"), kHeaders); }},
      {"release feed after a redirect", [&]() -> QCoro::Task<void> { co_await net.getJson(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::exception_ptr failure;
    try {
      runTask(c.download());
    } catch (...) {
      failure = std::current_exception();
    }
    EXPECT_TRUE(timedOut(failure));
  }
  // A logo gives nothing instead of a failure.
  EXPECT_EQ(runTask(net.getBytes(server().url("/drip"))), std::nullopt);
}

TEST_F(NetClientTest, ARedirectNamingTwoLocationsIsNotFollowed) {
  auto net = client();
  try {
    runTask(net->getTextResponse(server().url("/two-locations"), kHeaders));
    ADD_FAILURE() << "no failure";
  } catch (const HttpProtocolError& error) {
    EXPECT_EQ(error.message(), "Redirect with more than one location");
  }
  EXPECT_EQ(runTask(net->getBytes(server().url("/two-locations"))), std::nullopt);
  NetClientOptions options;
  options.packageInfo = [] { return PackageInfo{"1.2.3", "P", "45"}; };
  options.extraCaCertificates = server().certificates();
  options.releaseFeedUrl = server().url("/two-locations");
  EXPECT_THROW(runTask(NetClient(options).getJson()), HttpProtocolError);
  EXPECT_EQ(server().takeLog().size(), 3u) << "one request each, no hop followed";
}

TEST_F(NetClientTest, AddressesThatAreNotPlainHttpsAreRefusedBeforeAnyRequest) {
  auto net = client();
  const QString port = QString::number(server().port());
  for (const QString& url :
       {"http://127.0.0.1:" + port + "/ok", "https://user:pw@127.0.0.1:" + port + "/ok", QStringLiteral("https:///ok"),
        QStringLiteral("https://127.0.0.1:0/ok"), QStringLiteral("not a url")}) {
    expectFailure([&] { runTask(net->getTextResponse(url, kHeaders)); }, FailureCategory::input, "downloadUrl",
                  "A valid HTTPS download URL is required");
    EXPECT_EQ(runTask(net->getBytes(url)), std::nullopt) << url.toStdString();
  }
  EXPECT_TRUE(server().takeLog().empty());
}

TEST_F(NetClientTest, AServerWhoseCertificateIsNotTrustedIsRefused) {
  NetClientOptions options;
  options.packageInfo = [] { return PackageInfo{"1.2.3", "P", "45"}; };
  NetClient untrusting(options);
  try {
    runTask(untrusting.getTextResponse(server().url("/ok?token=secret"), kHeaders));
    ADD_FAILURE() << "no failure";
  } catch (const HttpClientError& error) {
    EXPECT_EQ(error.kind(), HttpClientErrorKind::badCertificate);
    EXPECT_EQ(failureDetails(std::make_exception_ptr(error)).find("secret"), std::string::npos);
  }
  EXPECT_EQ(runTask(untrusting.getBytes(server().url("/ok"))), std::nullopt);
}

TEST_F(NetClientTest, LogosUpToTheLimitArriveAndAnythingElseGivesNothing) {
  auto net = client();
  const qint64 limit = NetClient::kMaxLogoBytes;
  struct Case {
    QString path;
    std::optional<qint64> size;
  };
  const std::vector<Case> cases = {
      {QStringLiteral("/bytes/%1").arg(limit), limit},
      {QStringLiteral("/bytes/%1?chunked").arg(limit), limit},
      {QStringLiteral("/bytes/%1").arg(limit + 1), std::nullopt},
      {QStringLiteral("/bytes/%1?chunked").arg(limit + 1), std::nullopt},
      {QStringLiteral("/chain/4"), 3},  // four redirects, then "end"
      {QStringLiteral("/chain/5"), std::nullopt},
      {QStringLiteral("/nolocation"), std::nullopt},
      {QStringLiteral("/status/500"), std::nullopt},
      {QStringLiteral("/empty"), std::nullopt},  // no body, no logo
      {QStringLiteral("/bytes/0?chunked"), std::nullopt},
      {QStringLiteral("/gzip/%1").arg(limit), limit},
      {QStringLiteral("/gzip/%1").arg(limit + 1), std::nullopt},  // the decoded size counts
      {"/redirect?to=" + encoded(QStringLiteral("http://127.0.0.1/logo.png")), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto bytes = runTask(net->getBytes(server().url(c.path)));
    EXPECT_EQ(bytes ? std::optional<qint64>(bytes->size()) : std::nullopt, c.size) << c.path.toStdString();
  }
  for (const auto& request : server().takeLog()) {
    EXPECT_EQ(request.header("user-agent"), kUserAgent);
    EXPECT_EQ(request.header("x-hwid"), std::nullopt);
  }
}

TEST_F(NetClientTest, TheReleaseFeedIsReadAndOnlyHttpsRedirectsAreFollowed) {
  auto net = client();
  EXPECT_EQ(runTask(net->getJson()), (Json{{"tag_name", "v1.2.3"}}));

  NetClientOptions options;
  options.packageInfo = [] { return PackageInfo{"1.2.3", "P", "45"}; };
  options.extraCaCertificates = server().certificates();
  options.releaseFeedUrl = server().url("/redirect?to=" + encoded(server().url("/feed", server().otherPort())));
  EXPECT_EQ(runTask(NetClient(options).getJson()), (Json{{"tag_name", "v1.2.3"}}));

  options.releaseFeedUrl = server().url("/redirect?to=" + encoded(QStringLiteral("http://127.0.0.1/feed")));
  expectFailure([&] { runTask(NetClient(options).getJson()); }, FailureCategory::network, "redirect",
                "Download redirected to a non-HTTPS URL");

  options.releaseFeedUrl = server().url("/empty");
  EXPECT_EQ(runTask(NetClient(options).getJson()), std::nullopt);

  options.releaseFeedUrl = server().url("/chain/6");
  EXPECT_THROW(runTask(NetClient(options).getJson()), HttpClientError) << "five redirects at most";

  options.releaseFeedUrl = server().url("/status/503");
  try {
    runTask(NetClient(options).getJson());
    ADD_FAILURE() << "no failure";
  } catch (const HttpClientError& error) {
    EXPECT_EQ(error.kind(), HttpClientErrorKind::badResponse);
    EXPECT_EQ(error.statusCode(), 503);
  }
}

}  // namespace
}  // namespace tovik::test
