// The device identifier, the protected local API settings and the store's failure behaviour.
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <functional>
#include <QRegularExpression>

#include "core/async/completion.h"
#include "core/errors/errors.h"
#include "core/async/run_in_pool.h"
#include "preferences_test_support.h"
#include "support/run_task.h"

namespace tovik::test {
namespace {

class DeviceIdTest : public PreferencesFixture {};

const QRegularExpression kUuidV4(
    QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));

TEST_F(DeviceIdTest, AMissingOrBlankIdentifierIsReplacedByAStoredVersion4Uuid) {
  for (const Json& initial : {Json::object(), Json{{"app2.hwid", "  \t "}}, Json{{"app2.hwid", ""}}}) {
    writeRaw(initial);
    auto preferences = newPreferences();
    const QString id = runTask(preferences.readOrCreateHwid());
    EXPECT_TRUE(kUuidV4.match(id).hasMatch()) << id.toStdString();
    EXPECT_EQ(readRaw()["app2.hwid"], id.toStdString());
    EXPECT_EQ(runTask(preferences.readOrCreateHwid()), id);
  }
}

TEST_F(DeviceIdTest, AStoredIdentifierIsReturnedExactlyAsStored) {
  writeRaw({{"app2.hwid", "  my-device  "}});
  auto preferences = newPreferences();
  EXPECT_EQ(runTask(preferences.readOrCreateHwid()), QStringLiteral("  my-device  "));
}

TEST_F(DeviceIdTest, ConcurrentFirstReadsCreateOneIdentifier) {
  GatedWriter writer;
  auto preferences = newPreferences(QByteArray(32, 'k'), std::make_shared<PreferenceStore>(path(), writer.writer()));
  // Both calls start while the first one's identifier is still being written.
  auto first = preferences.readOrCreateHwid();
  auto second = preferences.readOrCreateHwid();
  writer.gate->set();
  const QString a = runTask(std::move(first));
  const QString b = runTask(std::move(second));
  EXPECT_EQ(a, b);
  EXPECT_EQ(*writer.writes, 1);
  EXPECT_EQ(readRaw()["app2.hwid"], a.toStdString());
  // Once the load has ended, a later call reads the store again and finds the same value.
  EXPECT_EQ(runTask(preferences.readOrCreateHwid()), a);
}

class LocalApiTest : public PreferencesFixture {};

const Json kSettings = {{"enabled", true}, {"port", 18587}, {"token", "s3cret-token"}};

TEST_F(LocalApiTest, SettingsAreStoredProtectedAndReadBack) {
  auto preferences = newPreferences();
  runTask(preferences.saveLocalApi(kSettings));
  const std::string stored = readRaw()["app2.localApi"].get<std::string>();
  EXPECT_EQ(stored.find("s3cret-token"), std::string::npos);
  EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(stored)).indexOf("s3cret"), -1);
  EXPECT_EQ(runTask(preferences.readLocalApi()), kSettings);
}

// An upgrade must not leave the access token of an earlier version in the clear until the user
// happens to change the settings: the first read seals it.
TEST_F(LocalApiTest, APlainValueOfAnEarlierVersionIsSealedOnItsFirstRead) {
  writeRaw({{"app2.localApi", writeJsonIndented(kSettings)}});
  auto preferences = newPreferences();
  const auto read = runTask(preferences.readLocalApi());
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, kSettings);
  const std::string stored = readRaw()["app2.localApi"].get<std::string>();
  EXPECT_EQ(stored.find("s3cret-token"), std::string::npos);
  EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(stored)).indexOf("s3cret"), -1);
  EXPECT_EQ(runTask(newPreferences().readLocalApi()), kSettings);
}

TEST_F(LocalApiTest, AValueThatCannotBeUnprotectedReadsAsAbsent) {
  auto writer = newPreferences(QByteArray(32, 'a'));
  runTask(writer.saveLocalApi(kSettings));
  auto otherUser = newPreferences(QByteArray(32, 'b'));
  EXPECT_EQ(runTask(otherUser.readLocalApi()), std::nullopt);

  writeRaw({{"app2.localApi", "%%% neither JSON nor Base64"}});
  auto damaged = newPreferences();
  EXPECT_EQ(runTask(damaged.readLocalApi()), std::nullopt);
}

TEST_F(LocalApiTest, PlainOrUnprotectedTextThatIsNoObjectFails) {
  writeRaw({{"app2.localApi", "[1, 2]"}});
  auto preferences = newPreferences();
  EXPECT_THROW(runTask(preferences.readLocalApi()), FormatError);
  writeRaw({{"app2.localApi", "{broken"}});
  auto reopened = newPreferences();
  EXPECT_THROW(runTask(reopened.readLocalApi()), FormatError);
}

class PreferenceStoreTest : public PreferencesFixture {};

TEST_F(PreferenceStoreTest, AFailedWriteChangesNeitherTheFileNorWhatIsRead) {
  // The file's folder is replaced by a plain file, so the next write cannot succeed.
  const QString folder = dir_.file("config");
  PreferenceStore store(QDir(folder).filePath("preferences.json"));
  runTask(store.writeText("app2.themeCode", "light"));
  QDir(folder).removeRecursively();
  QFile blocker(folder);
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();

  EXPECT_ANY_THROW(runTask(store.writeText("app2.themeCode", "dark")));
  EXPECT_EQ(runTask(store.readText("app2.themeCode")), QStringLiteral("light"));
}

TEST_F(PreferenceStoreTest, ChangesStartedTogetherAreAllKeptInCallOrder) {
  GatedWriter writer;
  auto store = std::make_shared<PreferenceStore>(path(), writer.writer());
  auto a = store->writeBool("app2.firstRun", false);
  auto b = store->writeInt("app2.connectButtonScale", 50);
  auto c = store->remove({"app2.firstRun"});
  auto d = store->writeTextList("app2.collapsedServerGroups", {"x"});
  writer.gate->set();
  runTask(std::move(a));
  runTask(std::move(b));
  runTask(std::move(c));
  runTask(std::move(d));
  EXPECT_EQ(readRaw(), (Json{{"app2.connectButtonScale", 50}, {"app2.collapsedServerGroups", {"x"}}}));
}

// A writer that, in the middle of its write, waits for another change of its own store: after a
// pool job, so the write has left and re-entered the UI thread first.
struct SelfWaitingWriter {
  std::shared_ptr<PreferenceStore> store;
  std::string failure;

  QCoro::Task<void> write(const QString& path, const QByteArray& bytes) {
    const QString target = path;
    const QByteArray data = bytes;
    co_await runInPool([] { return 0; });
    try {
      if (store) co_await store->writeBool("app2.desktopStartHidden", true);
    } catch (const StateError& error) {
      failure = error.what();
    }
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write");
    file.write(data);
    file.commit();
  }
};

TEST_F(PreferenceStoreTest, AWriterWaitingOnItsOwnStoreFailsAtOnceNamingBoth) {
  auto writer = std::make_shared<SelfWaitingWriter>();
  auto store = std::make_shared<PreferenceStore>(
      path(), [writer](const QString& target, const QByteArray& bytes) { return writer->write(target, bytes); });
  writer->store = store;
  runTask(store->writeText("app2.themeCode", "dark"));
  EXPECT_EQ(writer->failure,
            "change 2 of the preferences cannot wait for change 1 of the preferences (the preferences): "
            "it runs inside it and would wait for ever");
  // The outer change was written; the store takes changes from outside afterwards.
  EXPECT_EQ(readRaw(), (Json{{"app2.themeCode", "dark"}}));
  writer->store.reset();
  runTask(store->writeBool("app2.firstRun", false));
  EXPECT_EQ(readRaw(), (Json{{"app2.themeCode", "dark"}, {"app2.firstRun", false}}));
}

TEST_F(PreferenceStoreTest, AnUnreadableFileFailsReadsAndIsLeftAlone) {
  QFile file(path());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("{\"app2.firstRun\": fal");
  file.close();
  auto store = newStore();
  EXPECT_THROW(runTask(store->readBool("app2.firstRun")), FormatError);
  EXPECT_THROW(runTask(store->writeBool("app2.firstRun", true)), FormatError);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("{\"app2.firstRun\": fal"));
}

TEST_F(PreferenceStoreTest, NumbersOutsideTheIntegerRangesAreFormatErrors) {
  const struct {
    const char* text;
    const char* key;
  } cases[] = {
      {R"({"app2.scale": 18446744073709551615})", "app2.scale"},
      {R"({"app2.scale": 9223372036854775808})", "app2.scale"},
      {R"({"app2.scale": 1e400})", nullptr},
      {R"({"app2.other": -1e400, "app2.scale": 1})", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(c.text);
    file.close();
    auto store = newStore();
    try {
      runTask(store->readInt("app2.scale"));
      ADD_FAILURE() << "read";
    } catch (const FormatError& error) {
      if (c.key) EXPECT_EQ(error.message(), std::string(c.key) + " must be an integer");
    }
  }
  writeRaw({{"app2.scale", INT64_MAX}});
  EXPECT_EQ(runTask(newStore()->readInt("app2.scale")), INT64_MAX);
}

TEST_F(PreferenceStoreTest, OnlyARegularFileOfBoundedSizeIsRead) {
  // A FIFO would block the first read for ever, a link to /dev/zero would read without end.
  const QByteArray native = QFile::encodeName(path());
  const struct {
    const char* name;
    std::function<void()> make;
  } cases[] = {
      {"fifo", [&] { ASSERT_EQ(::mkfifo(native.constData(), 0600), 0); }},
      {"link to /dev/zero", [&] { ASSERT_EQ(::symlink("/dev/zero", native.constData()), 0); }},
      {"over 16 MiB",
       [&] {
         QFile file(path());
         ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         QByteArray padding(16 * 1024 * 1024 - 1, ' ');  // one byte over the cap
         file.write("{" + padding + "}");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(path());
    c.make();
    auto store = newStore();
    try {
      runTask(store->readBool("app2.firstRun"));
      ADD_FAILURE() << "read";
    } catch (const FileSystemError& error) {
      EXPECT_EQ(error.message(), "Cannot read the preferences");
      EXPECT_EQ(error.path(), path().toStdString());
    }
    // The next write fails the same way and leaves what is there alone.
    EXPECT_THROW(runTask(store->writeBool("app2.firstRun", true)), FileSystemError);
    EXPECT_TRUE(QFileInfo(path()).exists() || QFileInfo(path()).isSymLink());
  }
  // A link to a regular file is still followed.
  QFile::remove(path());
  const QString target = dir_.file("elsewhere.json");
  QFile file(target);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(R"({"app2.firstRun": false})");
  file.close();
  ASSERT_TRUE(QFile::link(target, path()));
  EXPECT_EQ(runTask(newStore()->readBool("app2.firstRun")), false);
}

}  // namespace
}  // namespace tovik::test
