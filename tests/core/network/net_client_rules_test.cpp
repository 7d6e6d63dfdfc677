// The download client's rules that need no server: which addresses are downloadable, the
// request-specific headers, the User-Agent, and the redaction of addresses in texts.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTcpServer>

#include "core/constants/app_identity.h"
#include "core/constants/platform.h"
#include "core/errors/errors.h"
#include "core/network/net_client.h"
#include "core/tools/url_redaction.h"
#include "support/run_task.h"

namespace tovik::test {
namespace {

TEST(NetClientRulesTest, OnlyPlainHttpsAddressesAreDownloadable) {
  const std::vector<std::pair<const char*, bool>> cases = {
      {"https://example.com/sub?token=1", true}, {"HTTPS://Example.com/", true}, {"https://example.com:65535/", true},
      {"https://example.com:1/", true},          {"http://example.com/", false}, {"https://user@example.com/", false},
      {"https://user:pw@example.com/", false},   {"https:///path", false},       {"https://example.com:0/", false},
      {"https://example.com:65536/", false},     {"ftp://example.com/", false},  {"example.com", false},
  };
  for (const auto& [url, expected] : cases) {
    EXPECT_EQ(NetClient::isHttpsDownloadUri(QUrl(QString::fromLatin1(url))), expected) << url;
  }
}

TEST(NetClientRulesTest, RequestHeadersCarryTheTrimmedAgeKeyOnlyWhenThereIsOne) {
  using Headers = HttpRequestHeaders;
  EXPECT_EQ((DownloadRequestHeaders{" k1 ", "id"}.toHttpHeaders()),
            (Headers{{"X-Age-Public-Key", "k1"}, {"x-hwid", "id"}}));
  EXPECT_EQ((DownloadRequestHeaders{"  ", "id"}.toHttpHeaders()), (Headers{{"x-hwid", "id"}}));
  EXPECT_EQ((DownloadRequestHeaders{std::nullopt, "id"}.toHttpHeaders()), (Headers{{"x-hwid", "id"}}));
}

TEST(NetClientRulesTest, TheUserAgentIsComputedOnceAndFallsBackWithoutPackageInformation) {
  const QString platform = QString::fromLatin1(kPlatformWord);
  int reads = 0;
  NetClientOptions options;
  options.packageInfo = [&reads] {
    ++reads;
    return PackageInfo{"1.2.3", "P", "45"};
  };
  NetClient client(options);
  EXPECT_TRUE(client.defaultHeaders().empty());
  runTask(client.asyncInit());
  runTask(client.asyncInit());
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(client.defaultHeaders(),
            (HttpRequestHeaders{{"User-Agent", "Zoro/4.0 Tovik/1.2.3 (P; build:45; " + platform + ")"}}));

  options.packageInfo = []() -> PackageInfo { throw StateError("no package"); };
  EXPECT_EQ(runTask(NetClient(options).defaultUserAgent()), "Zoro/4.0 Tovik (" + platform + ")");
}

TEST(NetClientRulesTest, TheProgramsIdentityGivesTheFullUserAgent) {
  // What the program sets at start, read back through the default package source.
  const QString name = QCoreApplication::applicationName();
  const QString organisation = QCoreApplication::organizationName();
  const QString version = QCoreApplication::applicationVersion();
  applyAppIdentity();
  const QString agent = runTask(NetClient().defaultUserAgent());
  QCoreApplication::setApplicationName(name);
  QCoreApplication::setOrganizationName(organisation);
  QCoreApplication::setApplicationVersion(version);
  EXPECT_EQ(agent, QStringLiteral("Zoro/4.0 Tovik/%1 (Tovik; build:%2; %3)")
                       .arg(QStringLiteral(TOVIK_EXPECTED_VERSION), QStringLiteral(TOVIK_EXPECTED_BUILD),
                            QString::fromLatin1(kPlatformWord)));
}

TEST(NetClientRulesTest, AServerThatNeverAnswersTripsTheConnectLimit) {
  // The kernel completes the TCP handshake, but no TLS greeting ever comes back.
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  NetClientOptions options;
  options.connectTimeout = std::chrono::milliseconds(200);
  options.packageInfo = [] { return PackageInfo{"1.2.3", "P", "45"}; };
  NetClient client(options);
  try {
    runTask(client.getTextResponse(QStringLiteral("https://127.0.0.1:%1/").arg(silent.serverPort()),
                                   {std::nullopt, QStringLiteral("id")}));
    ADD_FAILURE() << "no failure";
  } catch (const HttpClientError& error) {
    EXPECT_EQ(error.kind(), HttpClientErrorKind::connectionTimeout);
  }
}

TEST(NetClientRulesTest, AddressesInTextsShowNoQueryOrUserInformation) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"Error transferring https://host/sub?token=abc - server replied: Not Found",
       "Error transferring https://host/sub?[redacted] - server replied: Not Found"},
      {"https://user:secret@host:8443/p?x=1#frag", "https://[redacted]@host:8443/p?[redacted]#frag"},
      {"see https://host/path#a?b and http://u@h/", "see https://host/path#a?b and http://[redacted]@h/"},
      {"no address here", "no address here"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(redactUrlsInText(QString::fromLatin1(text)), QString::fromLatin1(expected)) << text;
  }
}

}  // namespace
}  // namespace tovik::test
