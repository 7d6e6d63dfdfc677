// The backup file's codec and checks, and its storage in a folder.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <sys/stat.h>

#include "core/backup/backup_document.h"
#include "core/backup/platform_backup_storage.h"
#include "core/errors/errors.h"
#include "service/settings/backup/backup_asset_validation.h"
#include "support/message_of.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

namespace tovik {
namespace {

using test::messageOf;
using test::run;

std::string base64Text(const std::string& text) { return QByteArray::fromStdString(text).toBase64().toStdString(); }

// The valid starting point of the tests below. They change it by position: coreConfigs[0] is the
// grouped outbound, coreConfigs[1] the raw one, and there is one subscription, one routing profile
// and one geodata source. Reordering or adding entries here shifts those indexes and the counts
// the limit checks rely on.
BackupDocument sample() {
  BackupDocument d;
  d.createdAt = 1'700'000'000'000;
  d.manualGroups = {{"g1", "Work", 0}};
  BackupCoreConfig server;
  server.name = "Server";
  server.type = "outbound";
  server.data = base64Text(R"({"protocol": "freedom"})");
  server.manualGroupKey = "g1";
  server.manualSortOrder = 2;
  // Neither a group key nor a sort order is set, since a raw entry that carries one is refused on
  // decoding.
  BackupCoreConfig raw;
  raw.name = "Raw";
  raw.type = "raw";
  raw.data = base64Text(R"({"outbounds": []})");
  d.coreConfigs = {server, raw};
  BackupSubscription sub;
  sub.name = "Provider";
  sub.url = "https://127.0.0.1/sub";
  d.subscriptions = {sub};
  d.routingProfiles = {{"Home", false, base64Text(R"({"outbounds": [{}]})")}};
  d.smartRouting.directRegions = {"CN"};
  d.geoData = {{"ads", "domain", "https://127.0.0.1/ads.dat"}};
  d.platformSettings = Json{{"linux", {{"ipv6Enabled", false}}}};
  return d;
}

// The encoded sample as a JSON object to edit.
Json sampleJson() { return parseJson(encodeBackup(sample()).toStdString()); }

QByteArray bytesOf(const Json& json) { return QByteArray::fromStdString(json.dump()); }

TEST(BackupCodecTest, RoundTripKeepsEveryFieldAndTheWrittenShape) {
  const BackupDocument document = sample();
  const QByteArray bytes = encodeBackup(document);
  EXPECT_EQ(decodeBackup(bytes), document);
  const Json json = parseJson(bytes.toStdString());
  // at() throws on a missing key, so these lines demand a key that is present and null. The group
  // key below follows the other pattern: a raw entry leaves it out altogether.
  EXPECT_EQ(json.at("subscriptions").at(0).at("ageSecretKey"), nullptr);
  EXPECT_EQ(json.at("subscriptions").at(0).at("agePublicKey"), nullptr);
  EXPECT_EQ(json.at("subscriptions").at(0).at("hwid"), nullptr);
  EXPECT_TRUE(json.at("coreConfigs").at(0).contains("manualGroupKey"));
  EXPECT_FALSE(json.at("coreConfigs").at(1).contains("manualGroupKey"));
  EXPECT_EQ(bytes.indexOf('\n'), -1);
  // Returns nothing; a refusal would throw and fail the test, so this line also proves that the
  // unchanged sample passes the checks its altered copies fail further down.
  validateBackupAssets(document);
}

TEST(BackupCodecTest, DecodingRefusesEverythingButTheFormat) {
  // One edit to an otherwise valid backup, so the edit alone can cause the refusal. "no error" is
  // the text messageOf gives when nothing was thrown.
  struct Case {
    const char* what;
    std::function<void(Json&)> change;
    std::string failure;
  };
  const std::string invalid = "Invalid or unsupported Tovik backup";
  // Number kinds matter: createdAt 1.7e12 and sortOrder 1.0 are whole values but floats, and both
  // are refused, while version 1.0 passes as equal to 1. Decoding folds these varied causes into
  // one message, so only the label tells the cases apart.
  const std::vector<Case> cases = {
      {"createdAt as a float", [](Json& j) { j["createdAt"] = 1.7e12; }, invalid},
      {"createdAt as text", [](Json& j) { j["createdAt"] = "1700000000000"; }, invalid},
      {"createdAt in microseconds past any date", [](Json& j) { j["createdAt"] = 8'640'000'000'000'001; }, invalid},
      {"format with a trailing blank", [](Json& j) { j["format"] = "tovik-backup "; }, invalid},
      {"sortOrder 1.0", [](Json& j) { j["manualGroups"][0]["sortOrder"] = 1.0; }, invalid},
      {"missing subscriptions", [](Json& j) { j.erase("subscriptions"); }, invalid},
      {"version 1.0", [](Json& j) { j["version"] = 1.0; }, "no error"},
      {"version 2", [](Json& j) { j["version"] = 2; }, invalid},
      {"no groups but a group key", [](Json& j) { j.erase("manualGroups"); }, invalid},
      {"raw with a sort order", [](Json& j) { j["coreConfigs"][1]["manualSortOrder"] = 1; }, invalid},
      {"raw with a group key", [](Json& j) { j["coreConfigs"][1]["manualGroupKey"] = "g1"; }, invalid},
      {"raw without a sort order", [](Json& j) { j["coreConfigs"][1].erase("manualSortOrder"); }, "no error"},
      {"no fragment, a hwid text, unknown keys",
       [](Json& j) {
         j["smartRouting"].erase("fragment");
         j["subscriptions"][0]["hwid"] = "abc";
         j["future"] = {{"x", 1}};
       },
       "no error"},
  };
  for (const Case& c : cases) {
    Json json = sampleJson();
    c.change(json);
    EXPECT_EQ(messageOf([&] { decodeBackup(bytesOf(json)); }), c.failure) << c.what;
  }
  EXPECT_EQ(messageOf([] { decodeBackup(QByteArray("[1]")); }), invalid);
  // 0xFF cannot occur in UTF-8, so this text is refused even though its brackets and quotes are in
  // order.
  EXPECT_EQ(messageOf([] { decodeBackup(QByteArray("{\"format\": \"tovik-\xff\"}")); }), invalid);
  EXPECT_EQ(messageOf([] { decodeBackup(QByteArray()); }), "Backup must be between 1 byte and 64 MiB");
  // Blanks are no document either, yet the size message comes back: the length is judged before
  // the content.
  EXPECT_EQ(messageOf([] { decodeBackup(QByteArray(kMaxBackupBytes + 1, ' ')); }),
            "Backup must be between 1 byte and 64 MiB");
  // Exactly the limit passes the size check and fails only as a document (at its first byte).
  const QByteArray exact(kMaxBackupBytes, 'x');
  EXPECT_EQ(messageOf([&] { decodeBackup(exact); }), invalid);

  // Accepting a file with keys left out is not enough; what is read in their place counts too. A
  // missing fragment tests as false, and the raw entry's sort order is 0.
  Json hwid = sampleJson();
  hwid["subscriptions"][0]["hwid"] = "abc";
  hwid["smartRouting"].erase("fragment");
  const BackupDocument read = decodeBackup(bytesOf(hwid));
  EXPECT_FALSE(read.smartRouting.fragment);
  EXPECT_EQ(read.coreConfigs[1].manualSortOrder, 0);
}

// Keys are not trimmed: " g1" and "g1" are two groups, and "g1 " names neither of them.
TEST(BackupCodecTest, GroupKeysAreComparedExactly) {
  BackupDocument d = sample();
  d.manualGroups = {{" g1", "Spaced", 0}, {"g1", "Plain", 1}};
  EXPECT_NO_THROW(validateBackupManualGroups(d));
  d.coreConfigs[0].manualGroupKey = "g1 ";
  EXPECT_EQ(messageOf([&] { validateBackupManualGroups(d); }), "Invalid manual node grouping");
  d.coreConfigs[0].manualGroupKey = " g1";
  EXPECT_NO_THROW(validateBackupManualGroups(d));
  d.manualGroups.push_back({"g1", "Again", 2});
  EXPECT_EQ(messageOf([&] { validateBackupManualGroups(d); }), "Invalid or duplicate manual group");
  // The server still points at " g1", which no longer exists, yet the blank group key is what gets
  // reported: groups are checked before the references to them. Going through encodeBackup shows
  // that writing runs the same check.
  d.manualGroups = {{"  ", "Blank key", 0}};
  EXPECT_EQ(messageOf([&] { encodeBackup(d); }), "Invalid or duplicate manual group");
  d = sample();
  d.createdAt = 0;
  EXPECT_EQ(messageOf([&] { encodeBackup(d); }), "Unsupported backup format");
  d.createdAt = 8'640'000'000'000'001;
  EXPECT_EQ(messageOf([&] { encodeBackup(d); }), "Invalid backup creation time");
}

TEST(BackupCodecTest, AssetChecksStopAtTheFirstFailure) {
  // Each emoji is one code point, four UTF-8 bytes and two UTF-16 units. Thirty-two of them come
  // to 128 bytes or 64 units and still pass a limit of 32, so names are measured in code points;
  // one more letter makes 33 and is refused.
  const std::string emoji32 = [] {
    std::string s;
    for (int i = 0; i < 32; ++i) s += "\xF0\x9F\x98\x80";
    return s;
  }();
  struct Case {
    const char* what;
    std::function<void(BackupDocument&)> change;
    std::string failure;
  };
  const std::vector<Case> cases = {
      {"blank server name", [](auto& d) { d.coreConfigs[0].name = " "; }, "A backup asset name is missing"},
      {"provider row", [](auto& d) { d.coreConfigs[1].type = "Remnawave"; },
       "Only local outbound and Raw assets can be restored"},
      {"data not Base64 JSON", [](auto& d) { d.coreConfigs[0].data = base64Text("[1]"); },
       "Invalid Base64 JSON configuration in backup"},
      {"plain http subscription", [](auto& d) { d.subscriptions[0].url = "http://127.0.0.1/s"; },
       "An HTTPS Geodata URL is required"},
      {"unknown panel", [](auto& d) { d.subscriptions[0].panel = "other"; }, "Unsupported subscription panel or mode"},
      {"same url twice", [](auto& d) { d.subscriptions.push_back(d.subscriptions[0]); }, "Duplicate subscription URL"},
      {"secret key and blank public key",
       [](auto& d) {
         // A blank key counts as missing, so this is one key without its partner. With both blank,
         // as in the next case, there is no key at all and nothing to refuse.
         d.subscriptions[0].ageSecretKey = "AGE-SECRET-KEY-1";
         d.subscriptions[0].agePublicKey = " ";
       },
       "Both Age keys are required"},
      {"both keys blank",
       [](auto& d) {
         d.subscriptions[0].ageSecretKey = "";
         d.subscriptions[0].agePublicKey = " ";
       },
       "no error"},
      {"Home and home",
       [](auto& d) {
         // Valid data is reused so that only the name can be at fault; it differs from Home by
         // case alone.
         d.routingProfiles.push_back({"home", false, d.routingProfiles[0].data});
       },
       "Custom routing names must be unique and contain 1–32 characters"},
      {"32 emoji", [&](auto& d) { d.routingProfiles[0].name = emoji32; }, "no error"},
      {"33 emoji", [&](auto& d) { d.routingProfiles[0].name = emoji32 + "a"; },
       "Custom routing names must be unique and contain 1–32 characters"},
      {"four profiles",
       [](auto& d) {
         // The sample's own profile and these three make four. The names are distinct and the data
         // valid, which leaves the count as the only cause.
         for (const char* n : {"A", "B", "C"}) d.routingProfiles.push_back({n, false, d.routingProfiles[0].data});
       },
       "At most three custom routing profiles are allowed"},
      {"document with a name inside",
       [](auto& d) { d.routingProfiles[0].data = base64Text(R"({"name": "x", "outbounds": [{}]})"); },
       "Unsupported field: template.name"},
      {"fake DNS without sniffing",
       [](auto& d) {
         d.smartRouting.fakeDns = true;
         d.smartRouting.sniffing = Json{{"enabled", false}};
       },
       "FakeDNS requires managed sniffing"},
      {"Ads and ads",
       [](auto& d) {
         // Type and URL differ from the sample's source; the name, compared without regard to
         // case, is enough for a duplicate.
         d.geoData.push_back({"Ads", "ip", "https://127.0.0.1/Ads.dat"});
       },
       "Invalid or duplicate Geodata source"},
      {"leading blank source", [](auto& d) { d.geoData[0].name = " ads"; }, "Invalid custom Geodata filename"},
      {"path-like source", [](auto& d) { d.geoData[0].name = "../ads"; }, "Invalid custom Geodata filename"},
      {"unknown source type", [](auto& d) { d.geoData[0].type = "site"; }, "Invalid or duplicate Geodata source"},
  };
  for (const Case& c : cases) {
    BackupDocument d = sample();
    c.change(d);
    EXPECT_EQ(messageOf([&] { validateBackupAssets(d); }), c.failure) << c.what;
  }
}

// Works on a real folder. GoogleTest builds a new fixture for each test, so each starts with a
// temporary directory of its own.
class BackupStorageTest : public ::testing::Test {
 protected:
  BackupTarget target() const { return PlatformBackupStorage::targetFor(dir_.path()); }
  QString file() const { return QDir(dir_.path()).filePath(QString::fromLatin1(kBackupFileName)); }
  static unsigned modeOf(const QString& path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
  }
  test::TempDir dir_;
  PlatformBackupStorage storage_;
};

TEST_F(BackupStorageTest, TheFileIsOwnerOnlyEvenOverAWiderOne) {
  EXPECT_FALSE(run(storage_.hasContents(target())));
  QFile empty(file());
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  empty.close();
  // Sets the wide mode outright, as the umask decides what a newly created file gets. A write that
  // kept the mode of the file it replaces would leave the backup readable by others.
  ASSERT_EQ(::chmod(QFile::encodeName(file()).constData(), 0644), 0);
  EXPECT_FALSE(run(storage_.hasContents(target())));

  const QByteArray bytes = encodeBackup(sample());
  run(storage_.write(target(), bytes));
  EXPECT_EQ(modeOf(file()), 0600u);
  EXPECT_TRUE(run(storage_.hasContents(target())));
  EXPECT_EQ(run(storage_.read(target())), bytes);
  run(storage_.write(target(), bytes + " "));
  EXPECT_EQ(modeOf(file()), 0600u);
  // Nothing of the temporary write is left beside the file.
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QString::fromLatin1(kBackupFileName)});
}

TEST_F(BackupStorageTest, SizesAndFoldersAreChecked) {
  EXPECT_EQ(messageOf([&] { run(storage_.write(target(), QByteArray())); }), "Invalid backup size");
  EXPECT_EQ(messageOf([&] { run(storage_.write(target(), QByteArray(kMaxBackupBytes + 1, 'a'))); }),
            "Invalid backup size");
  EXPECT_FALSE(QFile::exists(file()));
  const BackupTarget relative{QStringLiteral("relative/folder"), QStringLiteral("relative/folder/x")};
  EXPECT_EQ(messageOf([&] { run(storage_.hasContents(relative)); }), "Choose a backup directory again");
  EXPECT_EQ(messageOf([&] { run(storage_.read(relative)); }), "Choose a backup directory again");
  // A folder that has vanished raises an error instead of answering "no contents", which a caller
  // would take as leave to write there.
  const BackupTarget gone = PlatformBackupStorage::targetFor(QDir(dir_.path()).filePath(QStringLiteral("gone")));
  EXPECT_THROW(run(storage_.hasContents(gone)), FileSystemError);

  QFile big(file());
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  // resize() sets the length without writing content. Storage judges only the size here, so a file
  // of exactly the limit is read and one byte more is refused; whether the bytes form a backup is
  // the decoder's concern.
  ASSERT_TRUE(big.resize(kMaxBackupBytes));
  big.close();
  EXPECT_EQ(static_cast<std::size_t>(run(storage_.read(target())).size()), kMaxBackupBytes);
  ASSERT_TRUE(big.resize(kMaxBackupBytes + 1));
  EXPECT_EQ(messageOf([&] { run(storage_.read(target())); }), "Backup exceeds 64 MiB");
  EXPECT_EQ(BackupTarget::fromJson(target().toJson()), target());
}

}  // namespace
}  // namespace tovik
