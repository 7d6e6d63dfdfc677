// Typed preferences: defaults, the stored form of every key, wrong-type reads, the packed
// objects, times, and the clearing of user data.
#include <QDateTime>
#include <QTimeZone>
#include <functional>
#include <set>

#include "core/errors/errors.h"
#include "preferences_test_support.h"
#include "support/run_task.h"

namespace tovik::test {
namespace {

using Reader = std::function<QCoro::Task<Json>(PreferencesKey&)>;

// Runs PreferencesKey readers and savers against a real preference file and compares the outcome
// with the raw JSON on disk. The fixture supplies one file path per test: writeRaw puts stored
// values there, newPreferences opens a new store over it, and readRaw shows what was written. Most
// tests are tables of lambdas that wrap one coroutine each, so a single loop can run them with
// runTask and compare the results as Json. Where a test prepares the file, it calls writeRaw
// before newPreferences, so the outcome does not depend on when a store loads its file.
template <typename T>
Json toJson(const std::optional<T>& value) {
  // An empty optional becomes JSON null, which equals the nullptr written in the expected columns.
  // That keeps "not set" apart from a stored false, 0 or empty object.
  return value ? Json(*value) : Json();
}
// As a non-template this overload wins over the template above for QString, which has to pass
// through a UTF-8 std::string to become a JSON string.
Json toJson(const std::optional<QString>& value) { return value ? Json(value->toStdString()) : Json(); }
// Starting from Json::array() makes an empty list come out as [] and not as null, which the
// missing-key case for the server groups relies on.
Json toJson(const QStringList& list) {
  Json array = Json::array();
  for (const auto& text : list) array.push_back(text.toStdString());
  return array;
}

// One reader and the result it must give while its key is absent. The name is used just for the
// failure message.
struct DefaultCase {
  const char* name;
  Reader read;
  Json expected;
};

// Adds nothing to the fixture; it gives the tests their own suite name.
class PreferencesKeyTest : public PreferencesFixture {};

// The file does not exist yet, so each reader has to supply its own result for a missing key.
// Booleans give false except firstRun and automaticBackup, the button scale gives 100, the group
// list is empty, and readers that return an optional give null.
TEST_F(PreferencesKeyTest, FreshStoreGivesTheMissingKeyResultOfEveryReader) {
  const std::vector<DefaultCase> cases = {
      {"firstRun", [](PreferencesKey& p) -> QCoro::Task<Json> { co_return co_await p.readFirstRun(); }, true},
      {"privacyAccepted", [](PreferencesKey& p) -> QCoro::Task<Json> { co_return co_await p.readPrivacyAccepted(); },
       false},
      {"hideIconInDock", [](PreferencesKey& p) -> QCoro::Task<Json> { co_return co_await p.readHideDockIcon(); },
       false},
      {"compactHomeLayout",
       [](PreferencesKey& p) -> QCoro::Task<Json> { co_return co_await p.readCompactHomeLayout(); }, false},
      {"desktopStartHidden",
       [](PreferencesKey& p) -> QCoro::Task<Json> { co_return co_await p.readDesktopStartHidden(); }, false},
      {"connectOnAppLaunch",
       [](PreferencesKey& p) -> QCoro::Task<Json> { co_return co_await p.readConnectOnAppLaunch(); }, false},
      {"allowLinkControl", [](PreferencesKey& p) -> QCoro::Task<Json> { co_return co_await p.readAllowLinkControl(); },
       false},
      {"automaticBackup", [](PreferencesKey& p) -> QCoro::Task<Json> { co_return co_await p.readAutomaticBackup(); },
       true},
      {"connectButtonScale",
       [](PreferencesKey& p) -> QCoro::Task<Json> { co_return co_await p.readConnectButtonScale(); }, 100},
      {"languageCode", [](PreferencesKey& p) -> QCoro::Task<Json> { co_return toJson(co_await p.readLanguageCode()); },
       nullptr},
      {"themeCode", [](PreferencesKey& p) -> QCoro::Task<Json> { co_return toJson(co_await p.readThemeCode()); },
       nullptr},
      {"serverSort", [](PreferencesKey& p) -> QCoro::Task<Json> { co_return toJson(co_await p.readServerSort()); },
       nullptr},
      {"latencyDisplay",
       [](PreferencesKey& p) -> QCoro::Task<Json> { co_return toJson(co_await p.readLatencyDisplay()); }, nullptr},
      {"skippedVersion",
       [](PreferencesKey& p) -> QCoro::Task<Json> { co_return toJson(co_await p.readAppUpdateSkippedVersion()); },
       nullptr},
      {"backupInterval",
       [](PreferencesKey& p) -> QCoro::Task<Json> { co_return toJson(co_await p.readBackupInterval()); }, nullptr},
      {"pingState", [](PreferencesKey& p) -> QCoro::Task<Json> { co_return toJson(co_await p.readPingState()); },
       nullptr},
      {"autoUpdate", [](PreferencesKey& p) -> QCoro::Task<Json> { co_return toJson(co_await p.readAutoUpdate()); },
       nullptr},
      {"backup", [](PreferencesKey& p) -> QCoro::Task<Json> { co_return toJson(co_await p.readBackup()); }, nullptr},
      {"localApi", [](PreferencesKey& p) -> QCoro::Task<Json> { co_return toJson(co_await p.readLocalApi()); },
       nullptr},
      {"lastCheck",
       [](PreferencesKey& p) -> QCoro::Task<Json> {
         // There is no toJson for a time, so this row tests presence alone: "set" would differ
         // from the expected null. The value of the time has its own test below.
         co_return (co_await p.readAppUpdateLastCheckTimestamp()) ? Json("set") : Json();
       },
       nullptr},
      {"collapsedServerGroups",
       [](PreferencesKey& p) -> QCoro::Task<Json> { co_return toJson(co_await p.readCollapsedServerGroups()); },
       Json::array()},
  };
  // One instance serves all rows, because a read must not change what a later read sees.
  auto preferences = newPreferences();
  for (const auto& c : cases) {
    EXPECT_EQ(runTask(c.read(preferences)), c.expected) << c.name;
  }
  // Reading never writes anything back.
  EXPECT_FALSE(QFile::exists(path()));
}

// The stored member is used twice, as the raw value under the key and as the reader's result. This
// fits just the preferences whose file form equals what the reader returns; packed objects and
// times differ in form and are tested separately.
struct StoredFormCase {
  const char* name;
  std::function<QCoro::Task<void>(PreferencesKey&)> save;
  Reader read;
  const char* key;
  Json stored;
};

// Each saved value differs from the reader's missing-key result, for example 75 against 100 for
// the scale and false against true for automaticBackup. A saver that wrote nothing, or a reader
// that ignored the file, would therefore fail its row. Keep that difference when adding rows.
TEST_F(PreferencesKeyTest, EverySaverWritesItsKeyWithItsTypeAndTheReaderReadsItBack) {
  const std::vector<StoredFormCase> cases = {
      {"firstRun", [](PreferencesKey& p) { return p.saveFirstRun(); },
       [](PreferencesKey& p) -> QCoro::Task<Json> { co_return co_await p.readFirstRun(); }, "app2.firstRun", false},
      {"privacy", [](PreferencesKey& p) { return p.savePrivacyAccepted(); },
       [](PreferencesKey& p) -> QCoro::Task<Json> { co_return co_await p.readPrivacyAccepted(); },
       "app2.privacyAccepted", true},
      {"language", [](PreferencesKey& p) { return p.saveLanguageCode("fa"); },
       [](PreferencesKey& p) -> QCoro::Task<Json> { co_return toJson(co_await p.readLanguageCode()); },
       "app2.languageCode", "fa"},
      {"theme", [](PreferencesKey& p) { return p.saveThemeCode("dark"); },
       [](PreferencesKey& p) -> QCoro::Task<Json> { co_return toJson(co_await p.readThemeCode()); }, "app2.themeCode",
       "dark"},
      {"sort", [](PreferencesKey& p) { return p.saveServerSort("name"); },
       [](PreferencesKey& p) -> QCoro::Task<Json> { co_return toJson(co_await p.readServerSort()); }, "app2.serverSort",
       "name"},
      {"latency", [](PreferencesKey& p) { return p.saveLatencyDisplay("signalBars"); },
       [](PreferencesKey& p) -> QCoro::Task<Json> { co_return toJson(co_await p.readLatencyDisplay()); },
       "app2.latencyDisplay", "signalBars"},
      {"scale", [](PreferencesKey& p) { return p.saveConnectButtonScale(75); },
       [](PreferencesKey& p) -> QCoro::Task<Json> { co_return co_await p.readConnectButtonScale(); },
       "app2.connectButtonScale", 75},
      {"compact", [](PreferencesKey& p) { return p.saveCompactHomeLayout(true); },
       [](PreferencesKey& p) -> QCoro::Task<Json> { co_return co_await p.readCompactHomeLayout(); },
       "app2.compactHomeLayout", true},
      {"groups",
       [](PreferencesKey& p) {
         // The repeated "b" is dropped and the order of first appearance is kept, so the file
         // holds ["b","a"]. Sorting would give ["a","b"] and fail.
         return p.saveCollapsedServerGroups({"b", "a", "b"});
       },
       [](PreferencesKey& p) -> QCoro::Task<Json> { co_return toJson(co_await p.readCollapsedServerGroups()); },
       "app2.collapsedServerGroups", Json::array({"b", "a"})},
      {"startHidden", [](PreferencesKey& p) { return p.saveDesktopStartHidden(true); },
       [](PreferencesKey& p) -> QCoro::Task<Json> { co_return co_await p.readDesktopStartHidden(); },
       "app2.desktopStartHidden", true},
      {"connectOnLaunch", [](PreferencesKey& p) { return p.saveConnectOnAppLaunch(true); },
       [](PreferencesKey& p) -> QCoro::Task<Json> { co_return co_await p.readConnectOnAppLaunch(); },
       "app2.connectOnAppLaunch", true},
      {"interval", [](PreferencesKey& p) { return p.saveBackupInterval(7); },
       [](PreferencesKey& p) -> QCoro::Task<Json> { co_return toJson(co_await p.readBackupInterval()); },
       "app2.backupInterval", 7},
      {"automaticBackup", [](PreferencesKey& p) { return p.saveAutomaticBackup(false); },
       [](PreferencesKey& p) -> QCoro::Task<Json> { co_return co_await p.readAutomaticBackup(); },
       "app2.automaticBackup", false},
  };
  for (const auto& c : cases) {
    // The path stays the same for the whole test, so later rows work on a file that earlier rows
    // have already written. That is why a row compares its own key and not the whole object.
    auto preferences = newPreferences();
    runTask(c.save(preferences));
    // If the key is missing, operator[] adds a null to the temporary object, so the row fails with
    // a readable comparison and no exception.
    EXPECT_EQ(readRaw()[c.key], c.stored) << c.name;
    // A new instance over the same file reads what was written.
    auto reopened = newPreferences();
    // Reading through a second store shows that the value came from the file and not from memory
    // held by the instance that saved it.
    EXPECT_EQ(runTask(c.read(reopened)), c.stored) << c.name;
  }
}

// A wrong type must surface as an error: no conversion and no silent default. The rows include
// near misses, such as the text "false" for a boolean, 1 for true, 62.5 for a whole number, and a
// list with one element that is not text.
TEST_F(PreferencesKeyTest, AValueOfAnotherTypeFailsTheReadInsteadOfGivingTheDefault) {
  struct Case {
    // The complete content of the file, not a single value, because writeRaw replaces the file.
    Json stored;
    Reader read;
  };
  // The doubled inner braces build an object with one entry, since the JSON library reads a list
  // of pairs that start with a string as an object.
  const std::vector<Case> cases = {
      {{{"app2.firstRun", "false"}},
       [](PreferencesKey& p) -> QCoro::Task<Json> { co_return co_await p.readFirstRun(); }},
      {{{"app2.automaticBackup", 1}},
       [](PreferencesKey& p) -> QCoro::Task<Json> { co_return co_await p.readAutomaticBackup(); }},
      {{{"app2.connectButtonScale", "100"}},
       [](PreferencesKey& p) -> QCoro::Task<Json> { co_return co_await p.readConnectButtonScale(); }},
      {{{"app2.connectButtonScale", 62.5}},
       [](PreferencesKey& p) -> QCoro::Task<Json> { co_return co_await p.readConnectButtonScale(); }},
      {{{"app2.themeCode", true}},
       [](PreferencesKey& p) -> QCoro::Task<Json> { co_return toJson(co_await p.readThemeCode()); }},
      {{{"app2.collapsedServerGroups", Json::array({"a", 1})}},
       [](PreferencesKey& p) -> QCoro::Task<Json> { co_return toJson(co_await p.readCollapsedServerGroups()); }},
      {{{"app2.collapsedServerGroups", "a"}},
       [](PreferencesKey& p) -> QCoro::Task<Json> { co_return toJson(co_await p.readCollapsedServerGroups()); }},
      {{{"app2.pingState", Json::object()}},
       [](PreferencesKey& p) -> QCoro::Task<Json> { co_return toJson(co_await p.readPingState()); }},
      {{{"app2.hwid", 5}},
       [](PreferencesKey& p) -> QCoro::Task<Json> { co_return (co_await p.readOrCreateHwid()).toStdString(); }},
  };
  for (const auto& c : cases) {
    writeRaw(c.stored);
    auto preferences = newPreferences();
    EXPECT_THROW(runTask(c.read(preferences)), FormatError) << c.stored.dump();
    // This matters most for the hwid row: the number 5 has to stay in the file, and no newly made
    // id may take its place.
    EXPECT_EQ(readRaw(), c.stored) << "nothing is written back";
  }
}

// Checks both directions: the reader returns an equal object, and the text in the file has exactly
// the expected encoding.
TEST_F(PreferencesKeyTest, PackedObjectsRoundTripAsBase64OfTwoSpaceJson) {
  auto preferences = newPreferences();
  const Json ping = {{"url", "Cloudflare"}, {"timeout", 5}, {"nested", {{"b", 1}, {"a", 2}}}};
  runTask(preferences.savePingState(ping));
  EXPECT_EQ(runTask(preferences.readPingState()), ping);
  // get<std::string>() throws for another JSON type, so this also requires the packed object to be
  // stored as one string.
  const auto stored = QByteArray::fromStdString(readRaw()["app2.pingState"].get<std::string>());
  // The decoded bytes are compared as text, so a compact dump with equal content would fail.
  // Changing the layout of writeJsonIndented changes the stored form too.
  EXPECT_EQ(QByteArray::fromBase64(stored).toStdString(), writeJsonIndented(ping));
}

TEST_F(PreferencesKeyTest, BrokenPackedValuesFailWithAFormatError) {
  // The rows break at different stages of unpacking: the first has a space and an exclamation
  // mark, which are outside the base64 alphabet, and the others decode but fail as text, as JSON
  // or as an object. Each must end in the same error type.
  const std::vector<std::string> broken = {
      "not base64!",
      QByteArray("{\"a\":").toBase64().toStdString(),     // not JSON
      QByteArray("\xff\xfe{}").toBase64().toStdString(),  // not UTF-8
      QByteArray("[1,2]").toBase64().toStdString(),       // JSON, but no object
  };
  for (const auto& text : broken) {
    writeRaw({{"app2.autoUpdate", text}});
    auto preferences = newPreferences();
    EXPECT_THROW(runTask(preferences.readAutoUpdate()), FormatError) << text;
  }
}

TEST_F(PreferencesKeyTest, TheLastCheckTimeKeepsWholeSecondsAndReadsBackInLocalTime) {
  auto preferences = newPreferences();
  // 1900 ms is 1.9 seconds, chosen so that cutting off and rounding give different results: 1 is
  // expected, and rounding would store 2.
  runTask(preferences.saveAppUpdateLastCheckTimestamp(QDateTime::fromMSecsSinceEpoch(1900, QTimeZone::utc())));
  EXPECT_EQ(readRaw()["app2.appUpdateLastCheckTimestamp"], 1);
  const auto read = runTask(preferences.readAppUpdateLastCheckTimestamp());
  // An assertion that ends the test, because the next lines dereference the optional.
  ASSERT_TRUE(read);
  // Comparing milliseconds since the epoch keeps the check independent of the machine's time zone,
  // although the result is in local time.
  EXPECT_EQ(read->toMSecsSinceEpoch(), 1000);
  EXPECT_EQ(read->timeSpec(), Qt::LocalTime);

  // 9e15 seconds are 9e18 milliseconds, which still fits a signed 64-bit integer (at most about
  // 9.22e18). A check for overflow alone would let this value through, yet the read has to fail.
  writeRaw({{"app2.appUpdateLastCheckTimestamp", std::int64_t{9'000'000'000'000'000}}});
  // A new instance is opened because the file was changed behind the first one's back.
  auto reopened = newPreferences();
  EXPECT_THROW(runTask(reopened.readAppUpdateLastCheckTimestamp()), FormatError);
}

// The file is filled with keys to keep, keys to remove and one foreign key, then cleared once and
// compared as a whole. A new preference has to be added to one of the two lists to be covered
// here.
TEST_F(PreferencesKeyTest, ClearingUserDataKeepsExactlyTheSurvivors) {
  const std::set<std::string> survivors = {"app2.hwid",         "app2.firstRun",  "app2.privacyAccepted",
                                           "app2.languageCode", "app2.themeCode", "app2.hideIconInDock"};
  const std::vector<std::string> removed = {"app2.runningConfigId",
                                            "app2.lastConfigId",
                                            "app2.vpnStartTimestamp",
                                            "app2.appUpdateLastCheckTimestamp",
                                            "app2.appUpdateSkippedVersion",
                                            "app2.pingState",
                                            "app2.latencyDisplay",
                                            "app2.autoUpdate",
                                            "app2.backup",
                                            "app2.localApi",
                                            "app2.automaticBackup",
                                            "app2.backupInterval",
                                            "app2.serverSort",
                                            "app2.collapsedServerGroups",
                                            "app2.expiryReminders",
                                            "app2.xraySettingId",
                                            "app2.desktopStartHidden",
                                            "app2.connectOnAppLaunch",
                                            "app2.allowLinkControl",
                                            "app2.connectButtonScale",
                                            "app2.compactHomeLayout"};
  Json stored = Json::object();
  // Each kept value contains its own key, so values that were swapped or overwritten would show.
  // They are strings even where the reader wants a boolean, as for app2.firstRun, so clearing must
  // work by key without checking types.
  for (const auto& key : survivors) stored[key] = "kept " + key;
  for (const auto& key : removed) stored[key] = "gone";
  // A key without the app2 prefix has to survive as well.
  stored["otherApp.setting"] = "not ours";
  writeRaw(stored);

  auto preferences = newPreferences();
  runTask(preferences.clearUserDataPreferences());

  Json expected = Json::object();
  // The expectation is what was stored minus the removed keys, so it carries over the foreign key
  // and the exact values.
  for (const auto& [key, value] : stored.items()) {
    if (std::find(removed.begin(), removed.end(), key) == removed.end()) expected[key] = value;
  }
  EXPECT_EQ(readRaw(), expected);
  // Six survivors and the foreign key make 7. If a key were put in both lists by mistake, the
  // expectation above would drop it and could still match; this count would not.
  EXPECT_EQ(readRaw().size(), survivors.size() + 1);
}

}  // namespace
}  // namespace tovik::test
