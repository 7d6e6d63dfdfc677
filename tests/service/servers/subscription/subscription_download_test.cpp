// One subscription load against a real HTTPS server on 127.0.0.1: the headers sent on each
// hop, the redirect rules, the device-limit answers, age-encrypted bodies made with the `age`
// tool, the provider panel's "/json" retry, metadata, user information and the logo.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>

#include "core/network/net_client.h"
#include "core/network/https_test_server.h"
#include "core/tools/json.h"
#include "service/servers/subscription/subscription_download.h"
#include "subscription_test_support.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

namespace tovik::test {
namespace {

using R = SubscriptionUpdateResult;

// Both members stay empty when no pair could be made, so a test asserts on one of them before it
// relies on the pair.
struct AgeKeys {
  QString secretKey;
  QString publicKey;
};

// A real key pair made by age-keygen; empty keys when the tool is missing.
AgeKeys makeAgeKeys() {
  QProcess keygen;
  keygen.start(QStringLiteral("age-keygen"), {});
  // waitForFinished is also false when the program could not be started, so a missing tool, a run
  // of more than ten seconds and a failing exit code all end in the same empty pair.
  if (!keygen.waitForFinished(10000) || keygen.exitCode() != 0) return {};
  AgeKeys keys;
  // The secret key stands on a line of its own and the public key behind a label. That label is 14
  // characters long, which is what mid(14) cuts off; trimming removes what a line ending may leave
  // behind.
  for (const QByteArray& line : keygen.readAllStandardOutput().split('\n')) {
    if (line.startsWith("AGE-SECRET-KEY-")) keys.secretKey = QString::fromLatin1(line.trimmed());
    if (line.startsWith("# public key: ")) keys.publicKey = QString::fromLatin1(line.mid(14).trimmed());
  }
  return keys;
}

// The armoured age encryption of the text to the public key.
QByteArray ageEncrypt(const QByteArray& text, const QString& publicKey) {
  QProcess age;
  age.start(QStringLiteral("age"), {QStringLiteral("-a"), QStringLiteral("-r"), publicKey});
  age.write(text);
  // age reads its input to the end, so the channel has to be closed here. Otherwise the tool would
  // go on waiting for text and waitForFinished would run into its ten seconds.
  age.closeWriteChannel();
  // A failed run gives empty bytes, which the caller must check before serving them as a body.
  if (!age.waitForFinished(10000) || age.exitCode() != 0) return {};
  return age.readAllStandardOutput();
}

class SubscriptionDownloadTest : public HttpsServerSuite<> {
 protected:
  void SetUp() override {
    HttpsServerSuite::SetUp();
    // A skip in the base class returns only from its own SetUp, so it has to be checked again here
    // before server_ is dereferenced.
    if (IsSkipped()) return;
    client_ = std::make_unique<NetClient>(serverClientOptions(*server_));
  }

  // The dependencies hold a plain pointer to the client, so the returned loader must not be used
  // after client_ is replaced or destroyed. The device id is fixed so that tests can compare the
  // x-hwid header with it.
  SubscriptionDownload download() {
    SubscriptionDownload::Dependencies deps;
    deps.client = client_.get();
    // The lambda captures nothing on purpose of safety in coroutines: captures would live in the
    // lambda object, not in the coroutine's frame.
    deps.deviceId = []() -> QCoro::Task<QString> { co_return QStringLiteral("device-1"); };
    deps.reader = core_.readerDependencies();
    return SubscriptionDownload(deps);
  }

  // A file in the test's folder with these bytes.
  QString file(const QByteArray& bytes) {
    // The counter rises before it is used, giving body-1, body-2 and so on, so several bodies in
    // one test never overwrite each other.
    const QString path = dir_.file(QStringLiteral("body-%1").arg(++files_));
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(bytes);
    // The bytes reach the disk when the local QFile is destroyed on return, which is before the
    // caller can ask the server for them.
    return path;
  }

  // The address of a reply with this body file, headers and status (on the other port when asked).
  QString respond(const QString& bodyFile, const QStringList& headers = {}, int status = 200, int port = 0,
                  const QString& jsonFile = {}) {
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("status"), QString::number(status));
    if (!bodyFile.isEmpty()) query.addQueryItem(QStringLiteral("file"), bodyFile);
    if (!jsonFile.isEmpty()) query.addQueryItem(QStringLiteral("jsonfile"), jsonFile);
    // The key "h" is repeated for each header, so the same header name can be sent twice, as the
    // user information test does.
    for (const QString& header : headers) query.addQueryItem(QStringLiteral("h"), header);
    return server_->url(QStringLiteral("/respond?") + query.toString(QUrl::FullyEncoded), port);
  }

  // The name and address are overwritten here, so callers fill in only keys, panel or mode.
  // runTask hands back the finished result, so the local loader lives as long as the work that
  // uses it.
  SubscriptionLoadResult load(const QString& url, SubscriptionInput in = {}) {
    in.name = QStringLiteral("Provider");
    in.url = url;
    SubscriptionDownload loader = download();
    return runTask(loader.readSubscription(in));
  }

  // The target is percent-encoded because it has a query of its own: unescaped, the "&file=" in it
  // would be read as a parameter of the redirect address and be lost from the target.
  static QString redirectTo(const QString& target, int port = 0) {
    return server_->url(QStringLiteral("/redirect?to=") + QString::fromLatin1(QUrl::toPercentEncoding(target)), port);
  }

  // Held by pointer so that a test can put a client with other options in its place before it
  // loads.
  std::unique_ptr<NetClient> client_;
  StandInCore core_;
  TempDir dir_;
  int files_ = 0;
};

TEST_F(SubscriptionDownloadTest, SendsDeviceAndAgeHeadersAndReadsTheProviderData) {
  const AgeKeys keys = makeAgeKeys();
  ASSERT_FALSE(keys.publicKey.isEmpty()) << "age-keygen is needed";
  // The title is given in both the body and a header, the announcement only in the body. The
  // checks below show that the header wins and that the body fills what no header gives.
  const QString body = file(QByteArray("#announce: base64:") + QByteArray("Maintenance tonight").toBase64() +
                            "\n#profile-title: Body title\n" + kTrojanLink);
  const QString url = respond(body, {QStringLiteral("profile-title: Header title"),
                                     QStringLiteral("subscription-userinfo: upload=1; download=2"),
                                     QStringLiteral("subscription-userinfo: total=10; expire=0")});
  SubscriptionInput in;
  in.ageSecretKey = keys.secretKey;
  // The blanks around the key must not reach the header, which is compared with the bare key
  // below.
  in.agePublicKey = QStringLiteral("  ") + keys.publicKey + QStringLiteral(" ");
  const SubscriptionLoadResult result = load(url, in);
  ASSERT_EQ(result.result, R::success);
  EXPECT_EQ(result.count(), 1);
  EXPECT_EQ(result.mode, SubscriptionMode::appManaged);
  ASSERT_TRUE(result.meta);
  EXPECT_EQ(result.meta->profileTitle, QStringLiteral("Header title"));
  EXPECT_EQ(result.meta->announce, QStringLiteral("Maintenance tonight"));
  ASSERT_TRUE(result.userInfo);
  // The two user information headers are read as one: total 10 less upload 1 and download 2 leaves
  // 7.
  EXPECT_EQ(result.userInfo->remainingBytes(), 7);
  EXPECT_EQ(result.userInfo->expire, 0);

  // Taking the log also empties it, so each later count covers only the loads made since.
  auto log = server_->takeLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].header(QStringLiteral("x-hwid")), QStringLiteral("device-1"));
  EXPECT_EQ(log[0].header(QStringLiteral("x-age-public-key")), keys.publicKey);
  // The first 15 characters are the fixed part, up to and including the slash after Tovik; what
  // follows it is not compared.
  EXPECT_EQ(log[0].header(QStringLiteral("user-agent"))->left(15), QStringLiteral("Zoro/4.0 Tovik/"));

  // Without keys: no public-key header, the device id all the same.
  ASSERT_EQ(load(url).result, R::success);
  log = server_->takeLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_FALSE(log[0].header(QStringLiteral("x-age-public-key")));
  EXPECT_EQ(log[0].header(QStringLiteral("x-hwid")), QStringLiteral("device-1"));

  // Only one of the two keys: refused before anything is sent.
  SubscriptionInput half;
  // The public key stays unset, which makes the pair incomplete.
  half.ageSecretKey = keys.secretKey;
  EXPECT_EQ(load(url, half).result, R::invalidAgeSecretKey);
  EXPECT_TRUE(server_->takeLog().empty());
}

TEST_F(SubscriptionDownloadTest, RedirectsKeepTheDeviceIdAtHomeAndStayOnHttps) {
  const QString body = file(kTrojanLink);
  // The target has the same host but another port, so a comparison of host names alone would
  // wrongly keep the device id.
  const QString onOtherPort = respond(body, {}, 200, server_->otherPort());
  EXPECT_EQ(load(redirectTo(onOtherPort)).result, R::success);
  const auto log = server_->takeLog();
  // Both ports write to one log: entry 0 is the redirect itself, entry 1 the request to the other
  // port.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].header(QStringLiteral("x-hwid")), QStringLiteral("device-1"));
  EXPECT_FALSE(log[1].header(QStringLiteral("x-hwid")));

  // The server's own port is used with plain http, so only the scheme of the target gives a reason
  // to refuse it.
  const QString plain = QStringLiteral("http://127.0.0.1:%1/ok").arg(server_->port());
  const SubscriptionLoadResult refused = load(redirectTo(plain));
  EXPECT_EQ(refused.result, R::downloadFailed);
  EXPECT_TRUE(refused.error);
  EXPECT_TRUE(refused.rows.empty());
}

TEST_F(SubscriptionDownloadTest, DeviceLimitAnswersGiveTheirCodes) {
  const QString body = file(kTrojanLink);
  struct Case {
    QStringList headers;
    int status;
    R expected;
  };
  // A 403 alone is an ordinary download failure; a header makes it a device answer only when its
  // value is "true", whatever the case or the blanks around it. Such a header counts even with
  // status 200 and a readable body, and the reached maximum goes before the general limit when
  // both are sent.
  const std::vector<Case> cases = {
      {{QStringLiteral("x-hwid-max-devices-reached: TRUE")}, 403, R::hwidLimitReached},
      {{}, 403, R::downloadFailed},
      {{QStringLiteral("x-hwid-max-devices-reached: no")}, 403, R::downloadFailed},
      {{QStringLiteral("x-hwid-not-supported: true")}, 200, R::hwidRequired},
      {{QStringLiteral("x-hwid-limit: true"), QStringLiteral("x-hwid-max-devices-reached: true")},
       200,
       R::hwidLimitReached},
      {{QStringLiteral("x-hwid-limit:  True ")}, 401, R::hwidRejected},
  };
  for (const auto& c : cases) {
    const SubscriptionLoadResult result = load(respond(body, c.headers, c.status));
    EXPECT_EQ(result.result, c.expected) << c.headers.join(u',').toStdString() << " " << c.status;
    EXPECT_TRUE(result.rows.empty() || c.expected == R::success);
  }
}

TEST_F(SubscriptionDownloadTest, AgeEncryptedBodiesNeedTheirKey) {
  const AgeKeys keys = makeAgeKeys();
  // A well-formed pair to which the body was not encrypted, for the wrong-key case.
  const AgeKeys other = makeAgeKeys();
  ASSERT_FALSE(keys.secretKey.isEmpty()) << "age-keygen is needed";
  const QByteArray sealed = ageEncrypt(QByteArray(kTrojanLink), keys.publicKey);
  ASSERT_FALSE(sealed.isEmpty()) << "age is needed";
  const QString url = respond(file(sealed));

  SubscriptionInput right;
  right.ageSecretKey = keys.secretKey;
  right.agePublicKey = keys.publicKey;
  const SubscriptionLoadResult opened = load(url, right);
  ASSERT_EQ(opened.result, R::success);
  EXPECT_EQ(opened.rows.at(0).name.value(), QStringLiteral("Paris"));

  // A wrong, a missing or a malformed key, or a damaged body, fails with its own code through the
  // real core library: no rows, the core's reason kept.
  SubscriptionInput wrong;
  wrong.ageSecretKey = other.secretKey;
  wrong.agePublicKey = other.publicKey;
  SubscriptionInput none;
  SubscriptionInput broken;
  broken.ageSecretKey = QStringLiteral("AGE-SECRET-KEY-NOTAKEY");
  // The public key is set so that the pair is complete. Half a pair gives the same code before any
  // request is sent, and the malformed key would never be tried on the body.
  broken.agePublicKey = keys.publicKey;
  QByteArray cutArmour = sealed;
  // Only the start of the closing line is removed. The opening line stays, so the body still looks
  // like age text but its armour has no proper end.
  cutArmour.replace("-----END", "");
  const QString cutUrl = respond(file(cutArmour));
  struct Refusal {
    QString url;
    SubscriptionInput in;
    R expected;
  };
  // The right key has just opened the first address, so the first three refusals come from the key
  // alone and the last from the body alone.
  for (const auto& c : {Refusal{url, wrong, R::decryptFailed}, Refusal{url, none, R::missingAgeSecretKey},
                        Refusal{url, broken, R::invalidAgeSecretKey}, Refusal{cutUrl, right, R::decryptFailed}}) {
    const SubscriptionLoadResult refused = load(c.url, c.in);
    EXPECT_EQ(refused.result, c.expected)
        << c.in.ageSecretKey.value_or(QStringLiteral("<none>")).left(20).toStdString();
    EXPECT_TRUE(refused.error);
    EXPECT_TRUE(refused.rows.empty());
    EXPECT_FALSE(refused.meta);
  }

  // The core library's texts for these failures, by exact equality.
  struct Case {
    const char* text;
    R code;
  };
  // The last text differs from the fourth only in its capital M, yet gets invalidContent instead
  // of decryptFailed.
  const std::vector<Case> cases = {
      {"invalid or unsupported age secret key", R::invalidAgeSecretKey},
      {"missing age secret key", R::missingAgeSecretKey},
      {"unable to decrypt age subscription", R::decryptFailed},
      {"malformed age armor", R::decryptFailed},
      {"decrypted subscription exceeds the 16 MiB size limit", R::contentTooLarge},
      {"decrypted subscription is unsupported", R::invalidContent},
      {"Malformed age armor", R::invalidContent},
  };
  for (const auto& c : cases) EXPECT_EQ(SubscriptionDownload::ageErrorStatus(c.text), c.code) << c.text;
}

TEST_F(SubscriptionDownloadTest, UnreadableBodiesKeepNoProviderData) {
  // Title, user information and announcement are all supplied, so their absence from the result
  // shows that the failure dropped them.
  const QString url = respond(file("#profile-title: Kept?\nnot a server at all\n"),
                              {QStringLiteral("subscription-userinfo: total=5"), QStringLiteral("announce: hi")});
  const SubscriptionLoadResult result = load(url);
  EXPECT_EQ(result.result, R::invalidContent);
  EXPECT_TRUE(result.error);
  EXPECT_FALSE(result.meta);
  EXPECT_FALSE(result.userInfo);
  EXPECT_FALSE(result.logo);
}

TEST_F(SubscriptionDownloadTest, AHeadDrippedPastTheHeadDeadlineFailsTheDownload) {
  // The client's head deadline holds for the subscription text: each gap of the head is short,
  // the whole of it is not.
  NetClientOptions options = serverClientOptions(*server_);
  options.receiveTimeout = std::chrono::milliseconds(600);
  options.headerTimeout = std::chrono::milliseconds(500);
  // This replaces the client made in SetUp. download() takes the pointer anew for each load, so
  // the load below already runs with the short limits.
  client_ = std::make_unique<NetClient>(options);
  const SubscriptionLoadResult result = load(server_->url(QStringLiteral("/trickle-headers")));
  EXPECT_EQ(result.result, R::downloadFailed);
  // Rethrowing an empty exception pointer is undefined, so the test has to stop here when there is
  // no error.
  ASSERT_TRUE(result.error);
  try {
    std::rethrow_exception(result.error);
  } catch (const HttpClientError& error) {
    EXPECT_EQ(error.kind(), HttpClientErrorKind::receiveTimeout);
  } catch (...) {
    ADD_FAILURE() << "another failure";
  }
}

TEST_F(SubscriptionDownloadTest, ProviderPanelTriesItsJsonAddressOnce) {
  const QString links = file(kTrojanLink);
  // Two configurations against one link: the count tells which of the two replies was used.
  const QString configurations = file(QByteArray::fromStdString(
      writeJsonCompact(Json::array({providerConfiguration("Remote"), providerConfiguration("Second")}))));
  SubscriptionInput panel;
  panel.panel = SubscriptionPanel::remnawave;

  const SubscriptionLoadResult retried = load(respond(links, {}, 200, 0, configurations), panel);
  ASSERT_EQ(retried.result, R::success);
  EXPECT_EQ(retried.mode, SubscriptionMode::providerManaged);
  EXPECT_FALSE(retried.convertedToOrdinary);
  EXPECT_EQ(retried.count(), 2);
  auto log = server_->takeLog();
  ASSERT_EQ(log.size(), 2u);
  // "/json" is added to the path, before the query, so the retry still carries the parameters that
  // describe the reply.
  EXPECT_TRUE(log[1].path.startsWith(QStringLiteral("/respond/json?"))) << log[1].path.toStdString();

  // The JSON address answers share text too: the first load stands, converted.
  const SubscriptionLoadResult converted = load(respond(links), panel);
  ASSERT_EQ(converted.result, R::success);
  EXPECT_TRUE(converted.convertedToOrdinary);
  EXPECT_EQ(server_->takeLog().size(), 2u);

  // An app-managed panel subscription never retries.
  panel.mode = SubscriptionMode::appManaged;
  EXPECT_TRUE(load(respond(links, {}, 200, 0, configurations), panel).convertedToOrdinary);
  EXPECT_EQ(server_->takeLog().size(), 1u);

  // A slash at the end of the path is not doubled, and an address that already ends in "/json"
  // stays as it is.
  EXPECT_EQ(SubscriptionDownload::jsonSubscriptionUrl(QStringLiteral("https://p.example/sub/?t=1")),
            QStringLiteral("https://p.example/sub/json?t=1"));
  EXPECT_EQ(SubscriptionDownload::jsonSubscriptionUrl(QStringLiteral("https://p.example/sub/json")),
            QStringLiteral("https://p.example/sub/json"));
}

TEST_F(SubscriptionDownloadTest, LogosComeFromDataUrisOrHttpsAndMustBeImages) {
  // The 8 bytes of the PNG signature and 32 filler bytes: enough to be accepted as an image here,
  // though no picture could be decoded from it.
  const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(32, 'p');
  const QString body = file(kTrojanLink);
  const QString pngUrl = respond(file(png));
  const QString textUrl = respond(file("not an image"));
  // It starts as a PNG and is 40 + 524288 = 524328 bytes long, just over 512 KiB, so only its size
  // sets it apart from the accepted logo.
  const QString bigUrl = respond(file(png + QByteArray(524288, 'x')));
  struct Case {
    QString header;
    std::optional<QByteArray> logo;
  };
  const std::vector<Case> cases = {
      {QStringLiteral("profile-logo: data:image/png;base64,") + QString::fromLatin1(png.toBase64()), png},
      {QStringLiteral("profile-logo: ") + pngUrl, png},
      {QStringLiteral("profile-logo: ") + textUrl, std::nullopt},
      {QStringLiteral("profile-logo: ") + bigUrl, std::nullopt},
  };
  for (const auto& c : cases) {
    const SubscriptionLoadResult result = load(respond(body, {c.header}));
    // A logo that is turned down leaves the load itself successful; only the logo is missing.
    ASSERT_EQ(result.result, R::success) << c.header.left(60).toStdString();
    EXPECT_EQ(result.logo, c.logo) << c.header.left(60).toStdString();
  }
}

}  // namespace
}  // namespace tovik::test
