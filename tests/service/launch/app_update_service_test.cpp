// The update check: version order, feed acceptance, the 24-hour gate and the event bus, against
// a release feed served over HTTPS on 127.0.0.1.
#include "service/launch/update/app_update_service.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <memory>
#include <optional>

#include "core/network/net_client.h"
#include "core/network/https_test_server.h"
#include "core/preferences/preference_store.h"
#include "core/preferences/preferences_key.h"
#include "service/launch/update/semantic_version.h"
#include "service/shared/event_bus/app_event_bus.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

namespace tovik {
namespace {

using test::runTask;

// Returns only the sign that matters to the caller: negative when `a` is older, positive when it
// is newer. The fallback of 0 for an unparsable text would satisfy a check for equality, so
// ADD_FAILURE is what makes such a mistake visible.
int order(const char* a, const char* b) {
  const auto x = SemanticVersion::parse(QString::fromLatin1(a));
  const auto y = SemanticVersion::parse(QString::fromLatin1(b));
  if (!x || !y) ADD_FAILURE() << "not a version: " << a << " or " << b;
  return x && y ? compareVersions(*x, *y) : 0;
}

TEST(SemanticVersion, ParsingAndNormalisation) {
  struct Case {
    const char* text;
    const char* normalised;  // nullptr: not a version
  };
  // One leading v or V and the blanks around the text are dropped, while pre-release and build
  // suffixes are kept as written. A hyphen inside a pre-release is legal, so "1.0.0-rc-1+build.7"
  // survives whole; two numbers, an empty identifier or a second line make the text no version.
  const Case cases[] = {
      {"1.4.0", "1.4.0"},        {"v1.4.0", "1.4.0"},
      {" V1.4.1 ", "1.4.1"},     {"1.4.1-beta.1", "1.4.1-beta.1"},
      {"1.4.0+5", "1.4.0+5"},    {"1.0.0-rc-1+build.7", "1.0.0-rc-1+build.7"},
      {"1.5", nullptr},          {"release 1.5.0", nullptr},
      {"vv1.5.0", nullptr},      {"1.5.0-", nullptr},
      {"1.5.0-a..b", nullptr},   {"1.5.0+", nullptr},
      {"1.5.0-beta_1", nullptr}, {"", nullptr},
      {"1.5.0\n1.6.0", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto version = SemanticVersion::parse(QString::fromLatin1(c.text));
    // ASSERT rather than EXPECT: on a mismatch the test stops here, so the next line never builds
    // a QString from a null `normalised`.
    ASSERT_EQ(version.has_value(), c.normalised != nullptr);
    if (version) EXPECT_EQ(version->text, QString::fromLatin1(c.normalised));
  }
}

TEST(SemanticVersion, Order) {
  struct Case {
    const char* older;
    const char* newer;
  };
  // "1.9.0" before "1.10.0" and "beta.2" before "beta.11" would come out reversed if compared as
  // text. Build numbers take part in the order here, although Semantic Versioning ignores them for
  // precedence. The twenty-digit major number is larger than an unsigned 64-bit integer can hold,
  // so the comparison must not depend on converting to one.
  const Case cases[] = {
      {"1.4.0", "1.4.1"},
      {"1.9.0", "1.10.0"},
      {"1.4.0-beta.1", "1.4.0"},
      {"1.4.0-alpha", "1.4.0-alpha.1"},
      {"1.4.0-alpha.1", "1.4.0-alpha.beta"},
      {"1.4.0-beta.2", "1.4.0-beta.11"},
      {"1.4.0-beta", "1.4.0-rc"},
      {"1.4.0", "1.4.0+1"},
      {"1.4.0+1", "1.4.0+2"},
      {"99999999999999999999.0.0", "100000000000000000000.0.0"},
  };
  // Checking both directions and the version against itself catches a comparison that is not
  // antisymmetric, which a single "less than" would miss.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.older) + " < " + c.newer);
    EXPECT_LT(order(c.older, c.newer), 0);
    EXPECT_GT(order(c.newer, c.older), 0);
    EXPECT_EQ(order(c.older, c.older), 0);
  }
  // The v and the leading zero change the text but not the value: 01 counts as 1.
  EXPECT_EQ(order("v01.4.0", "1.4.0"), 0);
}

// The members build on one another: the preferences read the store, the bus is made from the
// preferences, and the store's file lies in the temporary directory. Their declaration order makes
// destruction run the other way round, so keep it when adding a member.
class UpdateCheckTest : public test::HttpsServerSuite<> {
 protected:
  void SetUp() override {
    HttpsServerSuite::SetUp();
    // A skip inside the base class's SetUp returns only from that function, so it has to be asked
    // for here before the rest is built.
    if (IsSkipped()) return;
    store_ = std::make_shared<PreferenceStore>(dir_.file(QStringLiteral("preferences.json")));
    preferences_ = std::make_unique<PreferencesKey>(store_);
    bus_ = std::make_unique<AppEventBus>(*preferences_);
  }

  // A client whose release feed is the given body, served from a file over HTTPS.
  void serveFeed(const QByteArray& body) {
    // The file name is the same on each call, so a second feed replaces the first. Truncate keeps
    // the tail of a longer earlier body from remaining behind a shorter one.
    const QString file = dir_.file(QStringLiteral("feed.json"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(body);
    // Closing flushes the buffered bytes; the server could otherwise read an incomplete feed.
    out.close();
    NetClientOptions options;
    options.extraCaCertificates = server_->certificates();
    // The file's path travels as a query value, hence the percent-encoding of characters that have
    // a meaning in a URL.
    options.releaseFeedUrl =
        server_->url(QStringLiteral("/file?path=") + QString::fromLatin1(QUrl::toPercentEncoding(file)));
    client_ = std::make_unique<NetClient>(options);
  }

  // The dependencies are functions that look at the fixture when called. A test can therefore move
  // `now_` or call serveFeed again, which replaces `client_`, and a service made earlier works
  // with the new values.
  std::unique_ptr<AppUpdateService> service(QString running = QStringLiteral("1.4.0")) {
    AppUpdateService::Dependencies d;
    d.preferences = [this]() -> PreferencesKey& { return *preferences_; };
    d.fetchFeed = [this] { return client_->getJson(); };
    d.eventBus = [this] { return bus_.get(); };
    // Captured by value because the parameter is gone once this function returns.
    d.currentVersion = [running] { return running; };
    d.now = [this] { return now_; };
    return std::make_unique<AppUpdateService>(std::move(d));
  }

  AppUpdateCheckResult check(const QByteArray& feed, QString running = QStringLiteral("1.4.0")) {
    serveFeed(feed);
    // The temporary service lives until the end of this full expression, so it is still there
    // while runTask drives its check.
    return runTask(service(std::move(running))->checkForUpdate());
  }

  test::TempDir dir_;
  std::shared_ptr<PreferenceStore> store_;
  std::unique_ptr<PreferencesKey> preferences_;
  std::unique_ptr<AppEventBus> bus_;
  std::unique_ptr<NetClient> client_;
  // A fixed clock lets the tests step to the exact edge of the 24-hour gate without waiting.
  QDateTime now_ = QDateTime::fromSecsSinceEpoch(1'800'000'000);
};

TEST_F(UpdateCheckTest, ComparesTheFeedsTagWithTheRunningVersion) {
  struct Case {
    const char* name;
    QByteArray feed;
    AppUpdateCheckStatus status;
    std::optional<QString> version = std::nullopt;
    QString running = QStringLiteral("1.4.0");
  };
  // A tag equal to or older than the running version is up to date, and 1.4.0 counts as older than
  // a running 1.4.0+12. An empty html_url is tolerated, but a malformed one fails the whole check
  // even though its tag is valid.
  const Case cases[] = {
      {"equal, with a v", R"({"tag_name":"v1.4.0"})", AppUpdateCheckStatus::upToDate},
      {"newer, V and blanks", R"({"tag_name":" V1.4.1 ","html_url":"https://example.com/r","body":"notes"})",
       AppUpdateCheckStatus::available, QStringLiteral("1.4.1")},
      {"newer pre-release", R"({"tag_name":"1.4.1-beta.1"})", AppUpdateCheckStatus::available,
       QStringLiteral("1.4.1-beta.1")},
      {"older pre-release", R"({"tag_name":"1.4.0-beta.1"})", AppUpdateCheckStatus::upToDate},
      {"older", R"({"tag_name":"1.3.9"})", AppUpdateCheckStatus::upToDate},
      {"running build is newer than the bare release", R"({"tag_name":"1.4.0"})", AppUpdateCheckStatus::upToDate,
       std::nullopt, QStringLiteral("1.4.0+12")},
      {"two numbers", R"({"tag_name":"1.5"})", AppUpdateCheckStatus::failed},
      {"a word in front", R"({"tag_name":"release-1.5.0"})", AppUpdateCheckStatus::failed},
      {"two v letters", R"({"tag_name":"vv1.5.0"})", AppUpdateCheckStatus::failed},
      {"no tag", R"({"html_url":"https://example.com"})", AppUpdateCheckStatus::failed},
      {"empty tag", R"({"tag_name":""})", AppUpdateCheckStatus::failed},
      {"html_url that is no URI", R"({"tag_name":"1.5.0","html_url":"https://[broken"})", AppUpdateCheckStatus::failed},
      {"empty html_url", R"({"tag_name":"1.5.0","html_url":""})", AppUpdateCheckStatus::available,
       QStringLiteral("1.5.0")},
      {"not an object", R"([1,2])", AppUpdateCheckStatus::failed},
      {"not JSON", R"(<html>)", AppUpdateCheckStatus::failed},
      {"empty reply", "", AppUpdateCheckStatus::failed},
      {"invalid running version", R"({"tag_name":"1.5.0"})", AppUpdateCheckStatus::failed, std::nullopt,
       QStringLiteral("dev")},
  };
  // `now_` stands still through the loop and each case still expects its own result:
  // checkForUpdate is not held back by the daily gate, which belongs to runAutomaticCheck.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AppUpdateCheckResult result = check(c.feed, c.running);
    EXPECT_EQ(result.status, c.status);
    // Folding a missing `info` into nullopt lets one comparison cover both the version and its
    // absence.
    EXPECT_EQ(result.info ? std::optional<QString>(result.info->version) : std::nullopt, c.version);
  }
  // A reply that is no JSON object carries its error; an HTTP failure too.
  EXPECT_TRUE(check("[1]").error);
  NetClientOptions options;
  options.extraCaCertificates = server_->certificates();
  options.releaseFeedUrl = server_->url(QStringLiteral("/status/500"));
  client_ = std::make_unique<NetClient>(options);
  const AppUpdateCheckResult failed = runTask(service()->checkForUpdate());
  EXPECT_EQ(failed.status, AppUpdateCheckStatus::failed);
  EXPECT_TRUE(failed.error);
  EXPECT_FALSE(bus_->state().downloading);  // the tracked download has ended
}

TEST_F(UpdateCheckTest, AutomaticCheckRunsOnceADayAndPublishesOnTheBus) {
  serveFeed(R"({"tag_name":"v1.5.0"})");
  // One service runs through the whole test, so the gate is exercised through the stored timestamp
  // and the moving clock.
  auto updates = service();
  runTask(updates->runAutomaticCheck());
  ASSERT_TRUE(bus_->state().appUpdateInfo);
  EXPECT_EQ(bus_->state().appUpdateInfo->version, QStringLiteral("1.5.0"));
  // takeLog also empties the log, so later counts cover only the requests made since this call.
  EXPECT_EQ(server_->takeLog().size(), 1u);

  // 23 hours 59 minutes later: no request at all.
  now_ = now_.addSecs(24 * 3600 - 60);
  runTask(updates->runAutomaticCheck());
  EXPECT_TRUE(server_->takeLog().empty());
  // 24 hours after the first: a new check; the version is skipped, so the bus is cleared.
  now_ = now_.addSecs(60);
  runTask(store_->writeText("app2.appUpdateSkippedVersion", QStringLiteral("1.5.0")));
  // Now exactly 86,400 seconds have passed, so the limit itself already allows a check. It also
  // shows that the refused attempt did not store a new timestamp; otherwise only 60 seconds would
  // have gone by.
  runTask(updates->runAutomaticCheck());
  EXPECT_EQ(server_->takeLog().size(), 1u);
  EXPECT_FALSE(bus_->state().appUpdateInfo);

  // A failed check leaves the bus alone and still waits a day.
  bus_->updateAppUpdateInfo(AppUpdateInfo{QStringLiteral("9.9.9")});
  serveFeed("not json");
  now_ = now_.addSecs(24 * 3600);
  runTask(updates->runAutomaticCheck());
  // No feed in this test offers 9.9.9, so finding it here means the failed check wrote nothing to
  // the bus.
  EXPECT_EQ(bus_->state().appUpdateInfo, AppUpdateInfo{QStringLiteral("9.9.9")});
  EXPECT_EQ(runTask(preferences_->readAppUpdateLastCheckTimestamp()), now_);
  EXPECT_FALSE(runTask(updates->shouldRunAutomaticCheck()));

  // Up to date: the bus's information is cleared.
  serveFeed(R"({"tag_name":"1.4.0"})");
  // Without this step the gate would refuse the check and 9.9.9 would stay on the bus.
  now_ = now_.addSecs(24 * 3600);
  runTask(updates->runAutomaticCheck());
  EXPECT_FALSE(bus_->state().appUpdateInfo);
}

}  // namespace
}  // namespace tovik
