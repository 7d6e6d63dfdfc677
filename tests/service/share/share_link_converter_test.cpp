#include <QString>
#include <gtest/gtest.h>

#include "core/ffi/app_host_api.h"
#include "service/shared/share/legacy_vmess_parser.h"
#include "service/shared/share/share_link_converter.h"
#include "share_test_support.h"
#include "support/run_task.h"

namespace tovik {
namespace {

using test::base64;
using test::base64UrlUnpadded;
using test::formatFailure;
using test::runTask;

const std::string kConverterUuid = "b831381d-6324-4d53-ad4f-8cda48b30811";

std::string legacyVmess(const std::string& name, const std::string& port = "443") {
  return "vmess://" + base64(Json{{"add", "vm.example"}, {"port", port}, {"id", kConverterUuid}, {"ps", name}}.dump());
}

std::vector<std::string> protocols(const std::vector<Json>& outbounds) {
  std::vector<std::string> out;
  for (const Json& outbound : outbounds) out.push_back(outbound.value("protocol", ""));
  return out;
}

// The core's failure, or the local one: whatever convert raised, as text.
std::string conversionFailure(ShareLinkConverter& converter, const std::string& text) {
  try {
    runTask(converter.convert(text));
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

TEST(SocksAliasTest, UserInformationForms) {
  const std::string pair = "socks://" + base64UrlUnpadded("user:p@ss") + "@127.0.0.1:1080";
  struct Case {
    std::string line;
    std::string expected;  // "" when the line fails
  } cases[] = {
      {"socks5://user:p%40ss@127.0.0.1:1080", pair},
      {"socks5://" + base64("user:p@ss") + "@127.0.0.1:1080", pair},
      {"socks5://" + base64UrlUnpadded("user:p@ss") + "@127.0.0.1:1080", pair},
      {"socks5h://127.0.0.1:1080?udp=1#Home", "socks://127.0.0.1:1080?udp=1#Home"},
      {"SOCKS5://@127.0.0.1:1080#x", "socks://127.0.0.1:1080#x"},
      {"socks5://127.0.0.1:1080#a@b", "socks://127.0.0.1:1080#a@b"},
      {"trojan://secret@example.com:443", "trojan://secret@example.com:443"},
      {"socks5://us%3Aer:pass@127.0.0.1:1080", ""},
      {"socks5://%zz@127.0.0.1:1080", ""},
      {"socks5://" + base64UrlUnpadded("nocolon") + "@127.0.0.1:1080", ""},
  };
  for (const auto& c : cases) {
    if (c.expected.empty()) {
      EXPECT_EQ(formatFailure([&] { ShareLinkConverter::socksAlias(c.line); }), "Invalid SOCKS share link") << c.line;
    } else {
      EXPECT_EQ(ShareLinkConverter::socksAlias(c.line), c.expected) << c.line;
    }
  }
}

TEST(ShareLinkConverterTest, CoreCallsAroundALegacyVmessLineKeepLineOrder) {
  test::CountingCore core;
  ShareLinkConverter converter = core.converter();
  const std::string text = "socks5://user:pass@127.0.0.1:1080#S\r\n" + legacyVmess("V") +
                           "\n\n  trojan://secret@example.com:443?security=tls#T  \n";
  const std::vector<Json> outbounds = runTask(converter.convert(text));
  EXPECT_EQ(protocols(outbounds), (std::vector<std::string>{"socks", "vmess", "trojan"}));
  ASSERT_EQ(core.calls.size(), 2u);
  EXPECT_EQ(core.calls[0], "socks://" + base64UrlUnpadded("user:pass") + "@127.0.0.1:1080#S");
  EXPECT_EQ(core.calls[1], "trojan://secret@example.com:443?security=tls#T");
  EXPECT_EQ(outbounds[1], LegacyVmessParser::parse(legacyVmess("V")));
}

TEST(ShareLinkConverterTest, LinesTrimmedAsTextsAndEveryRunConvertedInLineOrder) {
  test::CountingCore core;
  ShareLinkConverter converter = core.converter();
  // A no-break and an ideographic space at a line's ends are trimmed like ASCII blanks; "\r"
  // alone ends a line. Every run of core lines is its own call, and the answers keep line order.
  const std::string text = "\xC2\xA0trojan://a@example.com:443#A\xE3\x80\x80\r" + legacyVmess("V") + "\r\n" +
                           "trojan://b@example.com:443#\xE5\x90\x8D\n" + legacyVmess("W") +
                           "\n trojan://c@example.com:443#C\t";
  const std::vector<Json> outbounds = runTask(converter.convert(text));
  std::vector<std::string> tags;
  for (const Json& outbound : outbounds) tags.push_back(outbound.value("tag", ""));
  EXPECT_EQ(tags, (std::vector<std::string>{"A", "V", "\xE5\x90\x8D", "W", "C"}));
  EXPECT_EQ(core.calls,
            (std::vector<std::string>{"trojan://a@example.com:443#A", "trojan://b@example.com:443#\xE5\x90\x8D",
                                      "trojan://c@example.com:443#C"}));
  // When nothing converts, the first failure in line order is raised: here the core's.
  const std::string failure = conversionFailure(converter, "nonsense://x\n" + legacyVmess("bad", "0"));
  EXPECT_NE(failure, "");
  EXPECT_NE(failure, "Legacy VMess requires add, port and id");
}

// Lines reach the core trimmed exactly as QString::trimmed trims them: spaces beyond ASCII at a
// line's ends go, spaces inside stay, and bytes that are not UTF-8 become replacement characters.
// A scheme in any case marks a legacy vmess line, which never reaches the core.
TEST(ShareLinkConverterTest, LineTrimmingMatchesTextTrimming) {
  const std::string lines[] = {
      "  trojan://a@example.com:443#\xD0\x97 z \t",
      "trojan://b@example.com:443#\xE5\x90\x8D \xC2\xA0",
      "\xE3\x80\x80 trojan://c@example.com:443#C",
      "trojan://d@example.com:443#x\xFFy",
      "trojan://e@example.com:443#\xE5\x90",
      "\xC0\xAFtrojan://f@example.com:443#F",
      " trojan://g@example.com:443#\xE2\x80\x83mid\xE2\x80\x83x ",
      "trojan://h@example.com:443#H\xE2\x80\xA8",
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    test::CountingCore core;
    ShareLinkConverter converter = core.converter();
    conversionFailure(converter, line + "\r\n\r\n");
    const std::string trimmed =
        QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())).trimmed().toStdString();
    EXPECT_EQ(core.calls, std::vector<std::string>{trimmed});
  }
  test::CountingCore core;
  ShareLinkConverter converter = core.converter();
  EXPECT_EQ(protocols(runTask(converter.convert("VMess://" + legacyVmess("V").substr(8)))),
            std::vector<std::string>{"vmess"});
  EXPECT_TRUE(core.calls.empty());
}

// A line is looked through for bytes beyond ASCII a word at a time: one that is not UTF-8 becomes
// a replacement character at every place of the line, inside its first word, across words and in
// the bytes after the last whole word.
TEST(ShareLinkConverterTest, ABrokenByteAnywhereInALineBecomesAReplacementCharacter) {
  const std::string link = "trojan://x@example.com:443#Name";
  for (std::size_t place = 0; place <= link.size(); ++place) {
    std::string line = link;
    line.insert(place, "\xFF");
    SCOPED_TRACE(place);
    test::CountingCore core;
    ShareLinkConverter converter = core.converter();
    conversionFailure(converter, line + "\n");
    const std::string expected =
        QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())).trimmed().toStdString();
    EXPECT_EQ(core.calls, std::vector<std::string>{expected});
  }
}

TEST(ShareLinkConverterTest, FailuresSurfaceOnlyWhenNothingConverted) {
  test::CountingCore core;
  ShareLinkConverter converter = core.converter();
  struct Case {
    std::string text;
    std::vector<std::string> protocols;
    std::string failure;
  } cases[] = {
      {legacyVmess("bad", "0") + "\n" + legacyVmess("good"), {"vmess"}, ""},
      {legacyVmess("bad", "0") + "\nsocks5://us%3Aer:p@127.0.0.1:1", {}, "Legacy VMess requires add, port and id"},
      {"socks5://us%3Aer:p@127.0.0.1:1", {}, "Invalid SOCKS share link"},
      {"socks5://us%3Aer:p@127.0.0.1:1\ntrojan://secret@example.com:443", {"trojan"}, ""},
      {"\n  \r\n\t\n", {}, ""},
  };
  for (const auto& c : cases) {
    if (c.failure.empty()) {
      EXPECT_EQ(protocols(runTask(converter.convert(c.text))), c.protocols) << c.text;
    } else {
      EXPECT_EQ(conversionFailure(converter, c.text), c.failure) << c.text;
    }
  }
  // A line the core cannot read is the core's failure when it stands alone, and is skipped
  // beside a line that converts.
  EXPECT_NE(conversionFailure(converter, "nonsense://x"), "");
  EXPECT_EQ(protocols(runTask(converter.convert("nonsense://x\n" + legacyVmess("ok")))),
            (std::vector<std::string>{"vmess"}));
}

// Runs sent in groups (one library call per run, in one turn of the worker) give what single
// calls give: the same outbounds in line order, the same failures.
TEST(ShareLinkConverterTest, RunsInGroupsGiveWhatSingleCallsGive) {
  test::CountingCore core;
  AppHostApi& api = core.api();
  ShareLinkConverter grouped(
      [&api](std::string t, std::optional<std::string> k) { return api.convertShareLinks(std::move(t), std::move(k)); },
      [&api](std::vector<std::string> texts) { return api.convertShareLinkRuns(std::move(texts)); });
  ShareLinkConverter single = core.converter();
  // More runs than one group holds, some of them failing as a whole.
  std::string text;
  for (int i = 0; i < 150; ++i) {
    text += "trojan://s" + std::to_string(i) + "@example.com:443#T" + std::to_string(i) + "\n";
    if (i % 2 == 1) text += legacyVmess("V" + std::to_string(i)) + "\n";
    if (i % 7 == 0) text += legacyVmess("W") + "\nnonsense://x\n" + legacyVmess("X") + "\n";
  }
  const std::vector<Json> outbounds = runTask(grouped.convert(text));
  EXPECT_EQ(outbounds.size(), 150u + 75u + 2u * 22u);
  EXPECT_EQ(outbounds, runTask(single.convert(text)));
  for (const std::string& failing : {"nonsense://x\n" + legacyVmess("bad", "0"), std::string("nonsense://x")}) {
    EXPECT_EQ(conversionFailure(grouped, failing), conversionFailure(single, failing)) << failing;
    EXPECT_NE(conversionFailure(grouped, failing), "");
  }
}

// A run of tens of thousands of links in a row (a subscription without a legacy line to break
// it) would make one reply past the call's 16 MiB limit, though its request fits: it goes to the
// core in pieces, every link is converted, and line order holds across the pieces.
TEST(ShareLinkConverterTest, ALongRunGoesInPiecesThatFitTheCall) {
  test::CountingCore core;
  ShareLinkConverter converter = core.converter();
  constexpr int kLinks = 80000;
  std::string text;
  for (int i = 0; i < kLinks; ++i) {
    text += "trojan://secret-" + std::to_string(i) + "@node" + std::to_string(i % 500) +
            ".example.com:443?security=tls&sni=edge.example.com&type=ws&host=edge.example.com&path=%2Fws#Node%20" +
            std::to_string(i) + "\n";
  }
  const std::vector<Json> outbounds = runTask(converter.convert(text), std::chrono::minutes(10));
  ASSERT_EQ(outbounds.size(), static_cast<std::size_t>(kLinks));
  EXPECT_EQ(outbounds.front().value("tag", ""), "Node 0");
  EXPECT_EQ(outbounds.back().value("tag", ""), "Node " + std::to_string(kLinks - 1));
  EXPECT_GT(core.calls.size(), 1u);
  std::size_t lines = 0;
  for (const std::string& call : core.calls)
    lines += static_cast<std::size_t>(std::count(call.begin(), call.end(), '\n')) + 1;
  EXPECT_EQ(lines, static_cast<std::size_t>(kLinks)) << "each line in exactly one piece";
}

TEST(ShareLinkConverterTest, RoutesWholeTexts) {
  test::CountingCore core;
  ShareLinkConverter converter = core.converter();
  const auto& keys = test::wgKeys();
  const std::string wgConfig = "[interface]\nPrivateKey = " + keys.privateKey +
                               "\nAddress = 10.0.0.2/32\n[Peer]\nPublicKey = " + keys.publicKey +
                               "\nEndpoint = 127.0.0.1:51820\n";
  const Json wgOutbound = {{"protocol", "wireguard"},
                           {"settings",
                            {{"secretKey", keys.privateKey},
                             {"peers", {{{"publicKey", keys.publicKey}, {"endpoint", "127.0.0.1:51820"}}}}}}};

  // A Base64 WireGuard configuration and the outbound document are read here, without the core.
  EXPECT_EQ(protocols(runTask(converter.convert(base64(wgConfig)))), (std::vector<std::string>{"wireguard"}));
  EXPECT_EQ(protocols(runTask(converter.convert(Json{{"outbounds", {wgOutbound}}}.dump()))),
            (std::vector<std::string>{"wireguard"}));
  EXPECT_TRUE(core.calls.empty());

  // Another document, and a vmess link with "@", go to the core.
  const std::string withLog = Json{{"log", Json::object()}, {"outbounds", {wgOutbound}}}.dump();
  runTask(converter.convert(withLog));
  ASSERT_EQ(core.calls.size(), 1u);
  EXPECT_EQ(core.calls[0], withLog);
  const std::string modernVmess = "vmess://" + kConverterUuid + "@127.0.0.1:443?encryption=auto#M";
  EXPECT_EQ(protocols(runTask(converter.convert(modernVmess))), (std::vector<std::string>{"vmess"}));
  EXPECT_EQ(core.calls.back(), modernVmess);

  // A Base64 list of links is opened before its lines are handled.
  const std::vector<Json> listed = runTask(converter.convert(base64(legacyVmess("A") + "\n" + legacyVmess("B"))));
  EXPECT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1]["tag"], "B");
  EXPECT_THROW(runTask(converter.convert("{\"outbounds\":")), FormatError);
}

}  // namespace
}  // namespace tovik

namespace tovik {
namespace {

// Every way a line can end ("\r\n", "\r" or "\n", and runs of them that make empty lines between)
// reaches the core as the same lines, in order, in one run; a last line without an end is a line.
TEST(ShareLinkConverterTest, EveryLineEndSplitsTheSameLines) {
  const std::string a = "trojan://a@example.com:443#A";
  const std::string b = "trojan://b@example.com:443#B";
  const std::string c = "trojan://c@example.com:443#C";
  const std::string joined = a + "\n" + b + "\n" + c;
  const std::string texts[] = {
      a + "\n" + b + "\n" + c,         a + "\r\n" + b + "\r\n" + c + "\r\n", a + "\r" + b + "\r" + c + "\r",
      a + "\r\r\n" + b + "\n\r" + c,   "\r\n\n\r" + a + "\n\n\n" + b + "\r\r\r" + c,
      a + "\n\r\n" + b + "\r\n\r" + c, " \r" + a + " \r\n\t" + b + "\n \n" + c + "\n\r\n",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    test::CountingCore core;
    ShareLinkConverter converter = core.converter();
    EXPECT_EQ(protocols(runTask(converter.convert(text))), (std::vector<std::string>{"trojan", "trojan", "trojan"}));
    EXPECT_EQ(core.calls, std::vector<std::string>{joined});
  }
}

// A run is cut into the fewest pieces that keep within a call's limits: every piece holds at most
// 4096 lines and at most 1 MiB (its lines and the breaks between them), and the first line of the
// next piece would have passed one of the two. Long links meet the byte limit first, short ones the
// line limit; a SOCKS5 line is counted as the core's form it is sent in.
TEST(ShareLinkConverterTest, ALongRunIsCutIntoFullPieces) {
  constexpr std::size_t kMaxLines = 4096;
  constexpr std::size_t kMaxBytes = 1024 * 1024;
  for (const std::size_t padding : {std::size_t{0}, std::size_t{300}, std::size_t{700}}) {
    SCOPED_TRACE(padding);
    test::CountingCore core;
    ShareLinkConverter converter = core.converter();
    std::string text;
    std::size_t links = 0;
    for (; text.size() < 2 * kMaxBytes + 100000; ++links) {
      if (links % 1000 == 999) {
        text += "socks5://user:pass@127.0.0.1:" + std::to_string(1000 + links % 9000) + "#S" + std::to_string(links);
      } else {
        text += "trojan://s" + std::to_string(links) + "@example.com:443?path=%2F" + std::string(padding, 'p') +
                "#T" + std::to_string(links);
      }
      text += links % 2 == 0 ? "\n" : "\r\n";
    }
    const std::vector<Json> outbounds = runTask(converter.convert(text), std::chrono::minutes(10));
    ASSERT_EQ(outbounds.size(), links);
    ASSERT_GT(core.calls.size(), 1u);
    std::size_t lines = 0;
    for (std::size_t i = 0; i < core.calls.size(); ++i) {
      const std::string& call = core.calls[i];
      const std::size_t count = static_cast<std::size_t>(std::count(call.begin(), call.end(), '\n')) + 1;
      lines += count;
      EXPECT_LE(count, kMaxLines) << i;
      EXPECT_LE(call.size(), kMaxBytes) << i;
      if (i + 1 < core.calls.size()) {
        const std::string& next = core.calls[i + 1];
        const std::size_t nextLine = std::min(next.find('\n'), next.size());
        EXPECT_TRUE(count == kMaxLines || call.size() + 1 + nextLine > kMaxBytes) << "piece " << i << " was not full";
      }
    }
    EXPECT_EQ(lines, links);
    EXPECT_EQ(outbounds.back().value("tag", ""), "T" + std::to_string(links - 1));
  }
}

}  // namespace
}  // namespace tovik
