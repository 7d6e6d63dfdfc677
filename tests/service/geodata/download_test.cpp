// The routing-data downloader against a real HTTPS server on 127.0.0.1.

#include <gtest/gtest.h>

#include <QTimer>

#include "core/errors/app_failure.h"
#include "core/errors/errors.h"
#include "geodata_server_fixture.h"

namespace tovik::test {
namespace {

// Runs each download to its end and reduces the result to one line of text, so that tests can
// compare success and the different exception types in the same way.
class DownloadTest : public GeoDataServerFixture {
 public:
  QString target() const { return temp_->file(QStringLiteral("download.dat")); }

  // What a download ends with: "ok", or the failure's kind and text.
  std::string outcome(const QString& url, GeoDataDownloadLimits l) {
    // Handlers are tried in order, so the general std::exception one has to stay last. Placed
    // earlier, it would take the types derived from it and lose their kind.
    try {
      run(downloadGeoData(url, target(), std::move(l)));
      return "ok";
    } catch (const FormatError& error) {
      return std::string("format: ") + error.what();
    } catch (const AppFailure& failure) {
      // A failure may have no cause text. The pointer is then null and an empty text is used in
      // its place.
      const std::string* cause = failure.cause().text();
      return "failure: " + failure.code() + " " + (cause ? *cause : std::string());
    } catch (const HttpClientError& error) {
      return std::string("client: ") + httpClientErrorKindName(error.kind());
    } catch (const HttpProtocolError& error) {
      return std::string("protocol: ") + error.what();
    } catch (const std::exception& error) {
      return std::string("other: ") + error.what();
    }
  }
  std::string outcome(const QString& url) { return outcome(url, limits()); }
};

TEST_F(DownloadTest, RedirectsAndStatuses) {
  // Same server on a second port: a redirect may change the port as long as it stays on HTTPS.
  const QString otherPort = server_.url(QStringLiteral("/ok"), server_.otherPort());
  // A null body skips the file check. The "" of /empty is not null, so that case requires an empty
  // file to be left behind after the failure.
  const struct {
    QString path;
    std::string expected;
    QByteArray body;
  } cases[] = {
      {"/chain/5", "ok", "end"},  // five relative redirects, then 200
      {"/chain/6", "format: Too many Geodata redirects", {}},
      {"/redirect?to=" + QUrl::toPercentEncoding(otherPort), "ok", "hello"},
      {"/redirect?to=" + QUrl::toPercentEncoding("http://127.0.0.1:9/x"),
       "format: An HTTPS Geodata URL is required",
       {}},
      {"/nolocation", "format: Invalid Geodata redirect", {}},
      {"/status/404", "failure: httpStatus HTTP 404", {}},
      {"/status/304", "failure: httpStatus HTTP 304", {}},
      {"/empty", "format: Geodata file is empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    // Removes the previous case's file, which could otherwise satisfy the checks below.
    QFile::remove(target());
    EXPECT_EQ(outcome(server_.url(c.path)), c.expected);
    if (!c.body.isNull()) {
      EXPECT_TRUE(QFileInfo(target()).isFile());
      EXPECT_EQ(readFile(target()), c.body);
    }
  }
  // Every hop carried the User-Agent; the http hop was never requested.
  const auto log = server_.takeLog();
  // An empty log would let the loop below pass without checking anything.
  ASSERT_FALSE(log.empty());
  for (const auto& request : log) EXPECT_EQ(request.header("user-agent").value_or(""), "tovik-test");
}

TEST_F(DownloadTest, AddressMustBeHttps) {
  EXPECT_EQ(outcome(QStringLiteral("http://127.0.0.1/x")), "format: An HTTPS Geodata URL is required");
  // The leading space is not trimmed, so the address does not count as HTTPS.
  EXPECT_EQ(outcome(QStringLiteral(" https://127.0.0.1/x")), "format: An HTTPS Geodata URL is required");
  // Refusal comes before any request is sent.
  EXPECT_TRUE(server_.takeLog().empty());
}

// The cap is inclusive: 100000 bytes pass and 100001 fail. A declared length gives the
// contentTooLarge failure; a chunked response has none, so its excess shows only while receiving
// and gives a FormatError. The first message names 512 MiB whatever cap is set.
TEST_F(DownloadTest, SizeCapWithLengthAndChunked) {
  GeoDataDownloadLimits small = limits();
  small.maxBytes = 100'000;  // two chunks of the server and a bit
  const struct {
    QString path;
    std::string expected;
  } cases[] = {
      {"/bytes/100000", "ok"},
      {"/bytes/100000?chunked", "ok"},
      {"/bytes/100001", "failure: contentTooLarge Geodata exceeds the 512 MiB download limit"},
      {"/bytes/100001?chunked", "format: Geodata file is too large"},
      {"/bytes/300000?chunked", "format: Geodata file is too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    QFile::remove(target());
    EXPECT_EQ(outcome(server_.url(c.path), small), c.expected);
    // Never more than the cap reaches the disk.
    EXPECT_LE(QFileInfo(target()).size(), small.maxBytes);
    // The upper bound alone would also hold for a missing file, whose size is 0, so a success must
    // show the full size.
    if (c.expected == "ok") EXPECT_EQ(QFileInfo(target()).size(), 100'000);
  }
}

TEST_F(DownloadTest, SilenceEndsTheDownload) {
  GeoDataDownloadLimits quick = limits();
  // Short enough for the silence of /slow to outlast it.
  quick.idleTimeout = std::chrono::milliseconds(300);
  EXPECT_EQ(outcome(server_.url(QStringLiteral("/slow")), quick), "client: receiveTimeout");
}

// A source that sends one byte a second never falls silent: the whole download's deadline ends
// it, and a cancel ends it at once.
TEST_F(DownloadTest, ATrickleEndsByTheOverallDeadlineOrACancel) {
  GeoDataDownloadLimits bounded = limits();
  bounded.totalTimeout = std::chrono::milliseconds(2500);
  // Starting from a redirect shows that the deadline still applies after a hop. It is reported as
  // the same receiveTimeout as silence.
  EXPECT_EQ(outcome(server_.url(QStringLiteral("/redirect?to=/drip")), bounded), "client: receiveTimeout");

  GeoDataDownloadLimits cancelled = limits();
  // The limits and the timer's lambda each hold a copy of the signal, and cancelling through one
  // must reach the other.
  CancellationSignal cancel;
  cancelled.cancel = cancel;
  // Set before the download starts, because outcome returns only once the download has ended.
  QTimer::singleShot(1500, [cancel] { cancel.cancel(); });
  EXPECT_EQ(outcome(server_.url(QStringLiteral("/drip")), cancelled), "client: cancel");
}

TEST_F(DownloadTest, UntrustedCertificateIsRefused) {
  GeoDataDownloadLimits untrusted = limits();
  // Without the extra authority the test server's certificate has no accepted issuer.
  untrusted.extraCaCertificates.clear();
  EXPECT_EQ(outcome(server_.url(QStringLiteral("/ok")), untrusted), "client: badCertificate");
  // The refusal must come before a target file is created.
  EXPECT_FALSE(QFileInfo::exists(target()));
}

}  // namespace
}  // namespace tovik::test
