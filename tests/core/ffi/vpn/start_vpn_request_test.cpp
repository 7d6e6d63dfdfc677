// The start file: written atomically in its two-space form with ports as text and null members
// left out, read back unchanged, and refused (never defaulted) when it is malformed.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "core/bridge/native/start_vpn_request_file.h"
#include "core/errors/errors.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

namespace tovik {
namespace {

using test::run;

// Leaves tunIPv6, snapshotToken and metadataJson unset on purpose, so the writing test can check
// that such members do not appear in the file.
StartVpnRequest sampleRequest() {
  TunJson tun;
  tun.tunIPv4 = "198.18.0.1";
  tun.tunDnsIPv4 = "172.19.0.2";
  tun.dnsServerName = "dns.example";
  // A false that was set is a value, not a missing member, so it has to survive the round trip.
  tun.enableIPv6 = false;
  tun.autoOutboundsInterface = "eth0";
  StartVpnRequest request;
  request.tun = tun;
  request.socksPort = "10808";
  request.metricsPort = "10809";
  request.coreInvokeText = R"({"apiVersion":3,"method":"runXray","payload":{"xrayJson":"{}"}})";
  request.runDirectory = "/data/run";
  return request;
}

QByteArray readAll(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return file.readAll();
}

TEST(StartVpnRequestFile, WritesIndentedTextWithoutNullMembersAndReadsItBack) {
  test::TempDir dir;
  const QString path = dir.file("vpn/run/start.json");  // parent folders are created
  const StartVpnRequest request = sampleRequest();

  run(StartVpnRequestWriter(path).writeToStartFile(request));
  run(StartVpnRequestWriter(path).writeToStartFile(request));  // replaced in place

  const QByteArray text = readAll(path);
  // Fixes the two-space indent at both levels and the places of "tun" and "tunIPv4" as the first
  // keys of their objects.
  EXPECT_TRUE(text.startsWith("{\n  \"tun\": {\n    \"tunIPv4\": \"198.18.0.1\","));
  EXPECT_TRUE(text.contains("\"socksPort\": \"10808\""));
  // The invoke text stays a string with its quotes escaped; it is not merged into the file as an
  // object.
  EXPECT_TRUE(text.contains(R"("coreInvokeText": "{\"apiVersion\":3,)"));
  EXPECT_FALSE(text.contains("snapshotToken"));
  EXPECT_FALSE(text.contains("metadataJson"));
  EXPECT_FALSE(text.contains("tunIPv6"));
  EXPECT_FALSE(text.contains("null"));
  // Lists hidden entries too, so a temporary file left behind by either of the two writes would
  // show up here.
  EXPECT_EQ(QDir(dir.file("vpn/run")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{"start.json"});

  EXPECT_EQ(run(StartVpnRequestReader(path).readFromStartFile()), request);
}

TEST(StartVpnRequestFile, KeepsKeyOrderOfEveryRecord) {
  TunJson tun;
  // The members are assigned in a different order from the one expected below. The key order
  // therefore has to come from the serializer, not from the order of assignment.
  tun.onDemandRules = std::vector<OnDemandRule>{{"connect", "wifi", std::vector<std::string>{"home"}}};
  tun.excludedRoutes = std::vector<std::string>{"10.0.0.0/8"};
  tun.tunIPv4 = "198.18.0.1";
  StartVpnRequest request;
  request.runDirectory = "/r";
  request.tun = tun;
  // "tun" comes before "runDirectory" and "tunIPv4" before "excludedRoutes", although both were
  // assigned later.
  EXPECT_EQ(writeJsonCompact(request.toJson()),
            R"({"tun":{"tunIPv4":"198.18.0.1","excludedRoutes":["10.0.0.0/8"],)"
            R"("onDemandRules":[{"mode":"connect","interfaceType":"wifi","ssid":["home"]}]},"runDirectory":"/r"})");
  EXPECT_EQ(StartVpnRequest::fromJson(request.toJson()), request);
}

TEST(StartVpnRequestFile, RefusesMalformedFiles) {
  struct Case {
    const char* name;
    const char* text;  // nullptr: no file
    // Chooses the expected exception: a file that cannot be read gives FileSystemError, while
    // readable but malformed content gives FormatError.
    bool fileSystemError;
  };
  // The wrong types sit at different depths, from the whole document down to one list item. A
  // single bad item, such as the 1 in ["a", 1], refuses the whole file instead of being dropped.
  const Case cases[] = {
      {"missing file", nullptr, true},
      {"port as a number", R"({"socksPort": 10808})", false},
      {"not an object", R"(["socksPort"])", false},
      {"broken JSON", R"({"socksPort": )", false},
      {"tun not an object", R"({"tun": "x"})", false},
      {"list item of the wrong type", R"({"tun": {"excludedRoutes": ["a", 1]}})", false},
      {"rule not an object", R"({"tun": {"onDemandRules": [1]}})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const QString path = dir.file("start.json");
    // The file object lives only in this block, so it is closed and its text flushed before the
    // reader opens the path.
    if (c.text) {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(c.text);
    }
    if (c.fileSystemError) {
      EXPECT_THROW(run(StartVpnRequestReader(path).readFromStartFile()), FileSystemError);
    } else {
      EXPECT_THROW(run(StartVpnRequestReader(path).readFromStartFile()), FormatError);
    }
  }
}

TEST(StartVpnRequestFile, NullAndMissingMembersReadAlike) {
  // An explicit null reads as an unset member, and the unknown key "x" is ignored rather than
  // refused.
  const auto request = StartVpnRequest::fromJson(Json::parse(R"({"tun": null, "socksPort": null, "x": 1})"));
  EXPECT_EQ(request, StartVpnRequest{});
  // The nulls and the unknown key are not written back, so the request becomes an empty object.
  EXPECT_EQ(writeJsonCompact(request.toJson()), "{}");
}

}  // namespace
}  // namespace tovik
