/*
 * Builds small geoip and geosite lists byte by byte and checks what countGeoList and
 * countGeoDataFile make of them: the codes and counts, the index written beside the data file, and
 * the message of each refusal. varint() and field() write the wire format, cidr() and domain() the
 * single entries, and geoIpList() and geoSiteList() the complete data that several tests share.
 * FileSizeLimit changes a setting of the whole process, so it has to live only around the write
 * under test.
 */
#include "core_error.h"
#include "geo_data_counter.h"

#include <support/temp_dir.h>

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace tovik::corelib {
namespace {

// Protobuf wire format, just enough to write geoip and geosite lists.
std::string varint(std::uint64_t value) {
  // Seven bits at a time, lowest first, with the top bit set on each byte that has a successor:
  // 300 becomes AC 02. The loop tests at its end so that zero still gives one byte.
  std::string out;
  do {
    unsigned char byte = value & 0x7F;
    value >>= 7;
    if (value != 0) byte |= 0x80;
    out += static_cast<char>(byte);
  } while (value != 0);
  return out;
}
// A field with a length: the tag holds the number above wire type 2, so field 1 starts with 0A and
// field 2 with 12. Messages are nested by passing the output of one call as the bytes of another.
std::string field(int number, const std::string& bytes) {
  return varint((number << 3) | 2) + varint(bytes.size()) + bytes;
}
// The address is field 1 with its raw bytes. The prefix is field 2 as a varint, whose wire type 0
// leaves the tag at 2 << 3.
std::string cidr(const std::string& ip, int prefix) { return field(1, ip) + varint(2 << 3) + varint(prefix); }
std::string domain(const std::string& value) { return varint(1 << 3) + varint(2) + field(2, value); }

std::string geoIpList() {
  // The lengths are spelled out because the addresses contain zero bytes, at which a plain literal
  // would end. The varint in field 3 at the end belongs to no entry, and the counter has to step
  // over it.
  std::string cn = field(1, "CN") + field(2, cidr(std::string("\x01\x00\x00\x00", 4), 8)) +
                   field(2, cidr(std::string("\x02\x00\x00\x00", 4), 16)) + varint(3 << 3) + varint(1);
  std::string priv = field(1, "PRIVATE") + field(2, cidr(std::string(16, '\0'), 128));
  return field(1, cn) + field(1, priv);
}

// The second list has a code and no entries; it must be reported with a count of 0, not left out.
std::string geoSiteList() {
  std::string ads = field(1, "category-ads") + field(2, domain("ads.example")) + field(2, domain("track.example")) +
                    field(2, domain("x.example"));
  return field(1, ads) + field(1, field(1, "EMPTY"));
}

// Codes come back in lower case and in the order of the data. The outer ruleCount is the sum over
// the lists, here 2 + 1.
TEST(GeoData, CountsListsAndEntries) {
  EXPECT_EQ(
      countGeoList(geoIpList()),
      Json::parse(
          R"({"codes":[{"code":"cn","ruleCount":2},{"code":"private","ruleCount":1}],"categoryCount":2,"ruleCount":3})"));
  EXPECT_EQ(
      countGeoList(geoSiteList()),
      Json::parse(
          R"({"codes":[{"code":"category-ads","ruleCount":3},{"code":"empty","ruleCount":0}],"categoryCount":2,"ruleCount":3})"));
}

TEST(GeoData, MalformedDataIsRefused) {
  const std::string good = geoIpList();
  // Cutting three bytes leaves the last list shorter than its stated length. The ten FF bytes form
  // a varint that never ends. 0B is a tag of wire type 3, and 02 is a tag with field number 0. The
  // entry that promises 5 bytes and holds 2 shows that entries are looked into as well. Its "ab"
  // is a separate literal because the letters would otherwise join the hex escape before them.
  const std::pair<std::string, const char*> kBad[] = {
      {"", "holds no lists"},
      {good.substr(0, good.size() - 3), "truncated"},
      {std::string("\x0a\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff", 11), "number too long"},
      {field(1, field(2, cidr("x", 1))), "without a code"},
      {field(1, field(1, "CN") + field(2, std::string("\x0a\x05", 2) + "ab")), "truncated"},
      {std::string("\x0b", 1), "unsupported field type"},
      {std::string("\x02\x00", 2), "field number 0"},
      {"<html>not found</html>", "malformed"},
  };
  for (const auto& [bytes, reason] : kBad) {
    SCOPED_TRACE(reason);
    try {
      countGeoList(bytes);
      ADD_FAILURE() << "counted";
    } catch (const CoreError& error) {
      EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << error.what();
    }
  }
}

TEST(GeoData, WritesTheIndexBesideTheFile) {
  test::TempDir dir;
  QFile data(dir.file("geosite.dat"));
  ASSERT_TRUE(data.open(QIODevice::WriteOnly));
  std::string bytes = geoSiteList();
  data.write(bytes.data(), static_cast<qint64>(bytes.size()));
  // Closed before counting, so that QFile's buffered bytes have reached the file.
  data.close();
  countGeoDataFile("geosite", "domain", dir.stdPath());
  QFile index(dir.file("geosite.json"));
  ASSERT_TRUE(index.open(QIODevice::ReadOnly));
  EXPECT_EQ(Json::parse(index.readAll().toStdString()), countGeoList(bytes));
  EXPECT_FALSE(QFile::exists(dir.file(".geosite.json.tmp")));
}

TEST(GeoData, RefusesBadRequestsWithoutTouchingFiles) {
  test::TempDir dir;
  QFile empty(dir.file("empty.dat"));
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  empty.close();
  // The name and the type are judged before the file: there is no geoip.dat in the directory, yet
  // the last row fails for its type and not as unavailable. The file empty.dat does exist and
  // fails for its size.
  const std::tuple<const char*, const char*, const char*> kBad[] = {
      {"missing", "ip", "unavailable"},
      {"empty", "ip", "invalid size"},
      {"../escape", "ip", "invalid routing data file name"},
      {"a/b", "domain", "invalid routing data file name"},
      {"..", "domain", "invalid routing data file name"},
      {"geoip", "asn", "unknown routing data type"},
  };
  for (const auto& [name, type, reason] : kBad) {
    SCOPED_TRACE(name);
    try {
      countGeoDataFile(name, type, dir.stdPath());
      ADD_FAILURE() << "counted";
    } catch (const CoreError& error) {
      EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << error.what();
    }
  }
  EXPECT_FALSE(QFile::exists(dir.file("empty.json")));
}

// Lists of one entry each, named "c0", "c1", ...
std::string tinyLists(std::size_t count) {
  std::string out;
  const std::string entry = field(2, domain("a.example"));
  for (std::size_t i = 0; i < count; ++i) out += field(1, field(1, "c" + std::to_string(i)) + entry);
  return out;
}

// Turns the outcome into text, so that a test can compare the whole message and not just a part.
// The word "counted" stands for no error.
std::string failureOf(const std::string& bytes) {
  try {
    countGeoList(bytes);
  } catch (const CoreError& error) {
    return error.what();
  }
  return "counted";
}

// A file of many tiny lists would grow an index far larger than itself: the count stops at the
// bounds with the malformed-data message.
TEST(GeoData, ListsAndCodesAreBoundedWhileCounting) {
  // The bound itself is still allowed; one list more is refused.
  const Json atBound = countGeoList(tinyLists(kMaxGeoLists));
  EXPECT_EQ(atBound["categoryCount"], kMaxGeoLists);
  EXPECT_EQ(failureOf(tinyLists(kMaxGeoLists + 1)), "malformed routing data: too many lists");

  const std::string entry = field(2, domain("a.example"));
  // The same edge for the length of a code. A lower-case letter is used because codes are lowered,
  // and the result must equal the input.
  const std::string longest(kMaxGeoCodeBytes, 'x');
  EXPECT_EQ(countGeoList(field(1, field(1, longest) + entry))["codes"][0]["code"], longest);
  EXPECT_EQ(failureOf(field(1, field(1, longest + "x") + entry)), "malformed routing data: code too long");
}

// Writes beyond `bytes` fail as on a full disk (EFBIG instead of the signal) while it lives.
class FileSizeLimit {
 public:
  // The signal is ignored before the limit drops, because by default it ends the process.
  explicit FileSizeLimit(rlim_t bytes) {
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limited = previous_;
    // Only the soft limit is lowered. An unprivileged process could not raise the hard limit again
    // afterwards.
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  // Undoes both steps in reverse order, so the signal is still ignored for as long as the low
  // limit holds.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  // A copy would restore the process settings a second time, at a moment of its own.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  void (*previousHandler_)(int) = nullptr;
};

TEST(GeoData, AnIndexWriteThatFailsLeavesNoTemporaryFile) {
  test::TempDir dir;
  QFile data(dir.file("geosite.dat"));
  ASSERT_TRUE(data.open(QIODevice::WriteOnly));
  const std::string bytes = geoSiteList();
  data.write(bytes.data(), static_cast<qint64>(bytes.size()));
  // The data file is finished before the limit starts, since it is itself longer than 16 bytes.
  data.close();
  std::string failure = "counted";
  {
    // Room for the start of the index only.
    const FileSizeLimit full(16);
    try {
      countGeoDataFile("geosite", "domain", dir.stdPath());
    } catch (const CoreError& error) {
      failure = error.what();
    }
  }
  EXPECT_EQ(failure, "cannot write the routing data index");
  // Hidden files are listed too, because a temporary name that starts with a dot would otherwise
  // go unnoticed.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"geosite.dat"});
}

}  // namespace
}  // namespace tovik::corelib
