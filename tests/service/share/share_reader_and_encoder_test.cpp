/*
 * Checks how outbounds turn into stored server rows, and how an outbound document turns into a
 * share link. The reader tests give the same outbounds as parsed documents and as slices of reply
 * text, and require equal rows, so the document form is the reference for the text form. A slice
 * points into a string held by the list's replies, so that string has to live until the rows are
 * read. The encoder tests put a recording function or the core behind the service, then look at
 * what it sends, what it returns and which FormatError message refuses a configuration.
 */
#include <gtest/gtest.h>

#include "core/bridge/libxray/libxray_reply_frame.h"
#include "service/servers/outbound/outbound_row_text.h"
#include "service/servers/outbound/outbound_rows.h"
#include "service/shared/share/legacy_vmess_parser.h"
#include "service/shared/share/standard_outbound_share_service.h"
#include "service/shared/share/xray_share_reader.h"
#include "share_test_support.h"
#include "support/run_task.h"

namespace tovik {
namespace {

using test::formatFailure;
using test::runTask;

// A row keeps its document as Base64 of the JSON text, so this undoes both layers. The row's data
// must be set, since the optional is dereferenced without a check.
Json storedDocument(const CoreConfigCompanion& row) {
  return parseJson(QByteArray::fromBase64((*row.data)->toUtf8()).toStdString());
}

TEST(XrayShareReaderTest, SplitsShareTagsIntoNameAndDescription) {
  const std::string description = test::base64UrlUnpadded("Fast & near");
  // The three outbounds differ in where the name comes from: a tag with a name before the
  // description, a tag that is only a description, and no tag but a name member.
  std::vector<Json> outbounds{
      Json{{"protocol", "trojan"}, {"tag", "Tokyo ?serverDescription=" + description + "#x"}},
      Json{{"settings", Json::object()}, {"tag", "?serverDescription=" + description}},
      Json{{"protocol", "vless"}, {"name", "Named"}},
  };
  const auto rows = runTask(XrayShareReader::readOutbounds(outbounds));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(*rows[0].name, "Tokyo");
  // The space before the question mark and the "#x" after the description are both gone. Comparing
  // the dumped text also fixes the member order, with outbounds ahead of meta.
  EXPECT_EQ(storedDocument(rows[0]).dump(),
            R"({"outbounds":[{"protocol":"trojan","tag":"Tokyo"}],"meta":{"serverDescription":"Fast & near"}})");
  // Nothing stands before the question mark here, so the stored outbound loses its tag altogether
  // instead of keeping an empty one.
  EXPECT_EQ(storedDocument(rows[1]).dump(),
            R"({"outbounds":[{"settings":{}}],"meta":{"serverDescription":"Fast & near"}})");
  // Without a tag, the name member names the row. The type, delay and subId below are what a row
  // gets when the outbound says nothing about them.
  EXPECT_EQ(*rows[2].name, "Named");
  EXPECT_EQ(*rows[2].type, "outbound");
  EXPECT_EQ(*rows[2].delay, 9000);
  EXPECT_EQ(*rows[2].subId, 0);
}

TEST(XrayShareReaderTest, ParsesTextThroughTheCore) {
  // The converter's function holds a pointer to this object, so it is declared before the reader
  // and outlives it.
  test::CountingCore core;
  XrayShareReader reader(core.converter());
  const auto rows = runTask(reader.parseShareText("trojan://secret@example.com:443#Paris"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(*rows[0].name, "Paris");
  // Only the protocol and its comma are compared, because the transport and security after them
  // depend on what the core writes for the link.
  EXPECT_TRUE(rows[0].tags->startsWith(QStringLiteral("trojan,"))) << rows[0].tags->toStdString();
}

// Outbounds given as reply text, each also as a document: both paths must give the same rows.
ConvertedOutbounds asReplyText(const std::vector<std::string>& texts) {
  // The texts are joined completely before a view is taken, because appending to the string could
  // move its bytes and leave earlier views dangling. Texts of 2 and 3 characters give the slices
  // (0, 2) and (2, 3).
  ConvertedOutbounds outbounds;
  std::string reply;
  for (const std::string& text : texts) reply += text;
  auto kept = std::make_shared<const std::string>(std::move(reply));
  std::size_t at = 0;
  for (const std::string& text : texts) {
    outbounds.items.push_back({std::string_view(*kept).substr(at, text.size()), Json()});
    at += text.size();
  }
  // The list takes over ownership only after the loop, which still reads through the pointer.
  // Moving the pointer leaves the string where it is, so the views stay valid.
  outbounds.replies.push_back(std::move(kept));
  return outbounds;
}

// The rows read from the outbounds given as reply text, checked to be the rows of the same
// outbounds given as documents.
std::vector<CoreConfigCompanion> rowsOfTextAndDocuments(const std::vector<std::string>& texts) {
  // A mismatch is recorded with EXPECT, since ASSERT cannot be used in a function that returns a
  // value. The rows come back even then, so callers assert the size before they index them.
  std::vector<Json> documents;
  for (const std::string& text : texts) documents.push_back(parseJson(text));
  const auto fromDocuments = runTask(XrayShareReader::readOutbounds(documents));
  auto fromText = runTask(XrayShareReader::readOutbounds(asReplyText(texts)));
  EXPECT_EQ(fromText, fromDocuments);
  return fromText;
}

// Outbounds in the compact form the core writes, with a description in the tag, escapes and
// text beyond ASCII: the reply's reader hands their members on.
std::vector<std::string> compactOutbounds() {
  // Each of these five has to stay in the form the text reading accepts, because callers count on
  // their number and position when they say which outbounds are read directly.
  const std::string description = test::base64UrlUnpadded("Fast & near \xE2\x9C\x93");
  return {
      R"({"protocol":"trojan","tag":"Tokyo ?serverDescription=)" + description +
          R"(#x","streamSettings":{"network":"ws","security":"tls"}})",
      R"({"settings":{},"tag":"?serverDescription=)" + description + R"("})",
      R"({"protocol":"vless","tag":""})",
      "{\"protocol\":\"vless\",\"tag\":\"\\u0001 \\\"quoted\\\" \\\\ caf\xC3\xA9\"}",
      "{\"protocol\":\"vmess\",\"tag\":\"\xE6\x97\xA5\xE6\x9C\xAC\",\"port\":-443,\"list\":[1,\"a\",{},[]]}",
  };
}

TEST(XrayShareReaderTest, RowsFromTheReplyTextAreTheRowsOfTheDocuments) {
  const std::vector<std::string> others = {
      R"({"protocol":"ss"})",
      R"({"protocol":"","settings":null})",
      R"({"streamSettings":"none","protocol":"x"})",
      // Left to the documents: a name, a tag that is not text, white space, a fraction, an
      // escaped slash, a repeated key, an escape the writer does not use.
      R"({"protocol":"vless","name":"Named"})",
      R"({"protocol":"vless","tag":7})",
      R"({"protocol": "vless"})",
      R"({"protocol":"vless","mux":{"level":1.5}})",
      R"({"protocol":"vless","tag":"a\/b"})",
      R"({"protocol":"vless","tag":"a","tag":"b"})",
      R"({"protocol":"vless","tag":"caf\u00e9"})",
      R"({ "protocol":"vless"})",
      R"({"protocol":"vless" ,"tag":"x"})",
      R"({"protocol":"vless","tag" :"x"})",
      R"({"protocol":"vless","tag":"x" })",
      R"({"protocol":"vless","streamSettings":{"network":"ws"},"streamSettings":{"network":"tcp"}})",
  };
  // The order carries the expectation below: five compact outbounds, then the first three of the
  // others, make indexes 0 to 7 readable from text. From index 8 on, no row comes from the text
  // and the documents give it. An outbound added in front of that border moves the 8.
  std::vector<std::string> texts = compactOutbounds();
  texts.insert(texts.end(), others.begin(), others.end());
  const std::vector<CoreConfigCompanion> fromText = rowsOfTextAndDocuments(texts);
  ASSERT_EQ(fromText.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(shareOutboundRowFromText(texts[i]).has_value(), i < 8) << texts[i];
  }
}

// Rows are put together in buffers kept on the worker's thread from one outbound to the next: an
// outbound of hundreds of kilobytes, and a description, leave nothing in the rows after them.
TEST(XrayShareReaderTest, RowsAfterALargeOutboundAreTheRowsOfTheirDocuments) {
  const std::string large = R"({"protocol":"vless","tag":"Large","settings":{"blob":")" + std::string(300000, 'b') +
                            R"("},"streamSettings":{"network":"grpc","security":"reality"}})";
  // The large outbound goes in second, right after one with a description, and again near the end.
  // Small outbounds thus follow it both times, which is where leftovers in a kept buffer would
  // show.
  std::vector<std::string> texts = compactOutbounds();
  texts.insert(texts.begin() + 1, large);
  texts.push_back(large);
  texts.push_back(R"({"protocol":"ss"})");
  const std::vector<CoreConfigCompanion> fromText = rowsOfTextAndDocuments(texts);
  ASSERT_EQ(fromText.size(), texts.size());
  // The tags are protocol, transport and security joined by commas, and an absent part keeps its
  // comma. With no tag and no name, the stored outbound gets its protocol as its tag.
  EXPECT_EQ(*fromText.back().tags, QStringLiteral("ss,,"));
  EXPECT_EQ(storedDocument(fromText.back()).dump(), R"({"outbounds":[{"protocol":"ss","tag":"ss"}]})");
}

// The transport and security of a row are read from the outbound's stream settings in whatever
// order its members come, and when one of them is missing.
TEST(XrayShareReaderTest, StreamSettingsInAnyOrderGiveTheRowsOfTheirDocuments) {
  const std::vector<std::string> texts = {
      R"({"protocol":"vless","streamSettings":{"wsSettings":{"path":"/a","headers":{"Host":"h"}},"security":"none","network":"ws"}})",
      R"({"protocol":"trojan","streamSettings":{"security":"tls","tlsSettings":{"serverName":"s"}}})",
      R"({"protocol":"vmess","streamSettings":{"network":"grpc","grpcSettings":{"serviceName":"g"}}})",
      R"({"protocol":"ss","streamSettings":{}})",
  };
  const std::vector<CoreConfigCompanion> fromText = rowsOfTextAndDocuments(texts);
  ASSERT_EQ(fromText.size(), texts.size());
  // The empty places tell which part was absent: "trojan,,tls" has no network, "vmess,grpc," has
  // no security, and "ss,," has an empty settings object.
  const QString expected[] = {QStringLiteral("vless,ws,none"), QStringLiteral("trojan,,tls"),
                              QStringLiteral("vmess,grpc,"), QStringLiteral("ss,,")};
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(*fromText[i].tags, expected[i]) << texts[i];
}

// The outbounds as the core library's reply carries them, read by the reply's reader, which hands
// the members of a compact outbound on with it.
ConvertedOutbounds asReply(const std::vector<std::string>& texts) {
  // The texts are placed in the envelope as they are, not parsed and written again, so white
  // space, repeated keys and escapes reach the reader unchanged.
  std::string reply = R"({"success":true,"data":{"outbounds":[)";
  for (std::size_t i = 0; i < texts.size(); ++i) reply += (i > 0 ? "," : "") + texts[i];
  reply += R"(]},"error":""})";
  auto kept = std::make_shared<const std::string>(std::move(reply));
  ConvertedOutbounds outbounds;
  // The string is already behind its shared pointer when it is read, because the outbounds found
  // in it refer to its bytes. Pushing the pointer into replies afterwards keeps those bytes alive
  // for the caller.
  EXPECT_TRUE(LibXrayReplyFrame::readOutbounds(*kept, outbounds)) << *kept;
  outbounds.replies.push_back(std::move(kept));
  return outbounds;
}

// Outbounds whose members the reply's reader hands on give the rows of their documents, byte for
// byte, and so do those it leaves to the text's own reading (white space, a repeated key, dozens
// of members). Replies joined into one list keep each outbound with its own members.
TEST(XrayShareReaderTest, MembersReadWithTheReplyGiveTheRowsOfTheDocuments) {
  // Three members plus k0 to k39 make 43, enough for the reader to pass the object on without its
  // members although its text is compact.
  std::string wide = R"({"protocol":"vless","tag":"Wide","streamSettings":{"network":"ws"})";
  for (int i = 0; i < 40; ++i) wide += ",\"k" + std::to_string(i) + "\":" + std::to_string(i);
  wide += "}";
  // These are the five compact outbounds and three more, all eight expected to come with their
  // members.
  const std::vector<std::string> first = [] {
    std::vector<std::string> texts = compactOutbounds();
    for (const char* text : {R"({})", R"({"protocol":"vless","name":"Named"})", R"({"protocol":"vless","tag":7})"}) {
      texts.emplace_back(text);
    }
    return texts;
  }();
  const std::vector<std::string> second = {
      R"({ "protocol":"vless","tag":"Spaced"})",
      R"({"protocol":"vless" ,"tag":"x"})",
      R"({"protocol":"vless","tag":"a","tag":"b"})",
      R"({"protocol":"vless","tag":"a\/b"})",
      R"({"protocol":"vless","mux":{"level":1.5}})",
      R"({"protocol":"vless","streamSettings":{"network":"ws","network":"tcp"}})",
      wide,
      R"({"protocol":"ss","tag":"Last","streamSettings":{"network":"tcp","security":"none"}})",
  };
  std::vector<Json> documents;
  // The documents follow the order in which the replies are joined, since the rows are compared
  // position by position.
  for (const auto* list : {&first, &second}) {
    for (const std::string& text : *list) documents.push_back(parseJson(text));
  }
  ConvertedOutbounds joined = asReply(first);
  // Joining has to bring over the second reply's string along with its items, as their text lies
  // in that string and not in the first one.
  joined.append(asReply(second));
  ASSERT_EQ(joined.size(), first.size() + second.size());
  // The compact outbounds of both replies come with their members; the others do not.
  const std::vector<bool> read = {true, true, true, true, true, true, true, true,
                                  false, false, false, false, false, false, false, true};
  // The flags are read before the list is moved into the reader below.
  for (std::size_t i = 0; i < joined.size(); ++i) EXPECT_EQ(joined.items[i].membersRead, read[i]) << i;
  EXPECT_EQ(runTask(XrayShareReader::readOutbounds(std::move(joined))),
            runTask(XrayShareReader::readOutbounds(documents)));
}

// A provider's JSON outbound may carry any number of members, and a repeated one anywhere among
// them: the text road leaves such an object to the documents, which give the row as before.
TEST(XrayShareReaderTest, AnOutboundOfHundredsOfMembersGivesTheRowOfItsDocument) {
  // The object always starts with three members, so a count of 20 makes 23 and a count of 400
  // makes 403. The last part must bring its own leading comma; it puts a repeated or special
  // member after all the others.
  const auto withMembers = [](int count, const std::string& last) {
    std::string text = R"({"protocol":"vless","tag":"Wide","streamSettings":{"network":"ws"})";
    for (int i = 0; i < count; ++i) text += ",\"k" + std::to_string(i) + "\":" + std::to_string(i);
    return text + last + "}";
  };
  struct Case {
    std::string text;
    bool textRoad;
  };
  // The limit of the text road lies somewhere between 23 and 403 members; these cases do not pin
  // it down. The last two would change the row if the end of a long object went unread.
  const std::vector<Case> cases = {
      {withMembers(20, ""), true},
      {withMembers(400, ""), false},
      {withMembers(400, R"(,"tag":"Again")"), false},
      {withMembers(400, R"(,"name":"Named")"), false},
  };
  for (const Case& item : cases) {
    // This asks the text road directly, because the row comparison below also holds when the
    // reader falls back to the document.
    EXPECT_EQ(shareOutboundRowFromText(item.text).has_value(), item.textRoad) << item.text.substr(0, 80);
    const auto fromText = runTask(XrayShareReader::readOutbounds(asReplyText({item.text})));
    const auto fromDocument = runTask(XrayShareReader::readOutbounds(std::vector<Json>{parseJson(item.text)}));
    ASSERT_EQ(fromText.size(), 1u);
    EXPECT_EQ(fromText, fromDocument) << item.text.substr(0, 80);
    EXPECT_EQ(*fromText[0].tags, QStringLiteral("vless,ws,"));
  }
}

// The row of an outbound document by the outbound row format's own steps: the share tag split
// into name and description, then the new-server row.
CoreConfigCompanion rowByTheDocumentSteps(const Json& source) {
  // The tag is edited on a copy, so the caller's document can still be given to the reader
  // afterwards.
  Json outbound = copyOutboundMap(source);
  auto [name, description] = splitShareLinkTag(outboundString(outbound, "tag").value_or(""));
  // An empty name covers both an absent tag and a tag holding only a description. Erasing the
  // member keeps an empty tag out of the stored document.
  if (name.empty()) {
    outbound.erase("tag");
  } else {
    outbound["tag"] = name;
  }
  // The description is passed on its own, since the tag no longer carries it after the split.
  return outboundCompanion(outbound, description);
}

TEST(XrayShareReaderTest, DocumentsGiveTheRowsOfTheOutboundRowFormat) {
  // The spaces around the description and the character beyond ASCII must come out the same from
  // both ways of building the row.
  const std::string description = test::base64UrlUnpadded("  Fast & near \xE2\x9C\x93 ");
  const auto vmess = [](const std::string& document) {
    return LegacyVmessParser::parse("vmess://" + test::base64(document));
  };
  // The number -9007199254740993 is 2^53 + 1 in size, which a double cannot hold, so a detour
  // through floating point would change it and show in the stored text.
  const std::vector<Json> documents = {
      // Legacy vmess links, read here into documents.
      vmess(R"({"v":"2","ps":"vmess-ws v1","add":"vm.example.com","port":"443","id":"b831381d-6324-4d53-ad4f-)"
            R"(8cda48b30811","aid":"0","net":"ws","type":"none","host":"vm.example.com","path":"/vm","tls":"tls"})"),
      vmess(R"({"v":"2","ps":"\u65e5\u672c \"q\" ?serverDescription=)" + description +
            R"(","add":"2001:db8::1","port":8443,"id":"b831381d-6324-4d53-ad4f-8cda48b30811","net":"grpc",)"
            R"("type":"multi","path":"svc","tls":"tls","sni":"g.example","alpn":"h2,http/1.1","fp":"chrome"})"),
      vmess(R"({"v":"2","add":"k.example","port":"1","id":"b831381d-6324-4d53-ad4f-8cda48b30811","net":"kcp",)"
            R"("type":"wechat-video","path":"seed"})"),
      // Shapes of tags, names and values.
      Json{{"protocol", "trojan"}, {"tag", "Tokyo ?serverDescription=" + description + "#x"}},
      Json{{"settings", Json::object()}, {"tag", "?serverDescription=" + description}},
      Json{{"protocol", "vless"}, {"tag", ""}},
      Json{{"protocol", ""}, {"settings", nullptr}},
      Json{{"protocol", "vless"}, {"tag", "\x01 \"quoted\" \\ a/b caf\xC3\xA9"}},
      Json{{"protocol", "vless"}, {"name", "Named"}},
      Json{{"protocol", "vless"}, {"name", "Named"}, {"tag", "Tagged"}},
      Json{{"protocol", "vless"}, {"tag", 7}},
      Json{{"protocol", "vless"}, {"mux", {{"enabled", true}, {"level", 1.5}, {"big", -9007199254740993LL}}}},
      Json{{"streamSettings", "none"}, {"protocol", "x"}, {"list", {1, "a", Json::object(), Json::array()}}},
  };
  std::vector<CoreConfigCompanion> expected;
  for (const Json& document : documents) expected.push_back(rowByTheDocumentSteps(document));
  EXPECT_EQ(runTask(XrayShareReader::readOutbounds(documents)), expected);
  // The same documents go in once more as converted items with an empty text, so the reader has to
  // take the row from the document of each item.
  ConvertedOutbounds converted;
  for (const Json& document : documents) converted.items.push_back({{}, document});
  EXPECT_EQ(runTask(XrayShareReader::readOutbounds(std::move(converted))), expected);
}

TEST(XrayShareReaderTest, LinksThroughTheCoreGiveTheRowsOfTheirDocuments) {
  test::CountingCore core;
  const std::string description = test::base64UrlUnpadded("Near \xE2\x9C\x93");
  const std::string text =
      "trojan://secret@example.com:443#Paris\n"
      "vless://0b8ad4b4-9b5e-4b8f-9d34-1f0c1b6f8f10@[2001:db8::1]:443?type=ws&security=tls&path=%2Fws&host=a.example"
      "#%E6%97%A5%E6%9C%AC%20"
      "?serverDescription=" +
      description +
      "\n"
      "ss://YWVzLTI1Ni1nY206cGFzcw@10.0.0.1:8388\n"
      "vless://0b8ad4b4-9b5e-4b8f-9d34-1f0c1b6f8f10@b.example:443?type=grpc&serviceName=s&security=reality"
      "&pbk=abc&sid=01&sni=c.example#%22q%22%20%5C\n";
  ConvertedOutbounds converted = runTask(core.converter().convertOutbounds(text));
  ASSERT_EQ(converted.size(), 4u);
  // Without this check the comparison below could pass with documents on both sides. A text in
  // each item shows that the core's reply reached the reader as text.
  for (const ConvertedOutbound& item : converted.items) EXPECT_FALSE(item.text.empty());
  // The documents are made from a copy, because the original list is still needed for the text
  // side and is moved away there.
  const std::vector<Json> documents = ConvertedOutbounds(converted).toDocuments();
  EXPECT_EQ(runTask(XrayShareReader::readOutbounds(std::move(converted))),
            runTask(XrayShareReader::readOutbounds(documents)));
}

TEST(StandardOutboundShareServiceTest, PreparesWhatTheCoreReceives) {
  std::vector<Json> sent;
  // This coroutine reaches the list through its closure, so the closure has to live until the task
  // ends. The service holds it, and runTask finishes each call before the next line.
  StandardOutboundShareService recording([&sent](Json document) -> QCoro::Task<std::string> {
    sent.push_back(document);
    co_return std::string("vmess://link");
  });
  const Json user = {{"id", "u"}, {"security", "auto"}};
  // The braces around a single object make a list of one, so this is one server with one user, the
  // shape that fits into a link.
  const Json oneUser = {{"protocol", "vmess"},
                        {"settings", {{"vnext", {{{"address", "a.example"}, {"port", 443}, {"users", {user}}}}}}}};
  EXPECT_EQ(runTask(recording.encode(oneUser)), "vmess://link");
  ASSERT_EQ(sent.size(), 1u);
  // The server and its user are flattened into settings: address, port, id and security stand side
  // by side, and the vnext and users levels are gone.
  EXPECT_EQ(
      sent[0].dump(),
      R"({"outbounds":[{"protocol":"vmess","settings":{"address":"a.example","port":443,"id":"u","security":"auto"}}]})");
  EXPECT_TRUE(oneUser["settings"].contains("vnext")) << "the caller's object is unchanged";

  // A second user cannot be flattened into the same single set of fields, so the service refuses
  // before it calls the function.
  Json twoUsers = oneUser;
  twoUsers["settings"]["vnext"][0]["users"].push_back(user);
  EXPECT_EQ(formatFailure([&] { runTask(recording.encode(twoUsers)); }),
            "This VMess configuration cannot be represented as a standard link. Share the JSON document to preserve "
            "the configuration.");

  const Json wg = {{"protocol", "wireguard"}, {"settings", {{"secretKey", "k"}}}};
  // WireGuard does not go through the function: the result is the indented document itself, which
  // is why the count of sent documents stays at 1.
  EXPECT_EQ(runTask(recording.encode(wg)), writeJsonIndented(Json{{"outbounds", {wg}}}));
  EXPECT_EQ(sent.size(), 1u) << "neither failure nor WireGuard reached the core";
}

TEST(StandardOutboundShareServiceTest, SocksThroughTheCore) {
  test::CountingCore core;
  StandardOutboundShareService service(
      [&core](Json document) { return core.api().convertXrayJsonToShareLinks(std::move(document)); });
  const Json socks = {
      {"protocol", "socks"},
      {"tag", "S"},
      {"settings",
       {{"servers", {{{"address", "127.0.0.1"}, {"port", 1080}, {"users", {{{"user", "u"}, {"pass", "p"}}}}}}}}}};
  const std::string link = runTask(service.encode(socks));
  // Searching backwards from position 0 can only match at the very start, so this is a test for
  // the prefix.
  EXPECT_EQ(link.rfind("socks://", 0), 0u) << link;
  EXPECT_NE(link.find("127.0.0.1:1080"), std::string::npos) << link;

  const std::string socksError =
      "This SOCKS configuration cannot be represented as a standard link. Share the JSON document to preserve the "
      "configuration.";
  // One reason for refusal per case: a space in the address, port 0, a user that is not text, and
  // two servers where a link has room for one.
  for (const Json& settings : {Json{{"address", "a b"}, {"port", 1080}}, Json{{"address", "h"}, {"port", 0}},
                               Json{{"address", "h"}, {"port", 1}, {"user", 5}},
                               Json{{"servers", {{{"address", "h"}, {"port", 1}}, {{"address", "h"}, {"port", 2}}}}}}) {
    EXPECT_EQ(formatFailure([&] {
                runTask(service.encode(Json{{"protocol", "socks"}, {"settings", settings}}));
              }),
              socksError)
        << settings.dump();
  }
  const std::string linkError =
      "The generated SOCKS link has no valid server address or port. Share the JSON document instead.";
  // In turn: no port, a leading space, two links in one text, another scheme, and port 0.
  for (const char* bad : {"socks://h", " socks://h:1", "socks://h:1\nsocks://h:2", "http://h:1", "socks://h:0"}) {
    EXPECT_EQ(formatFailure([&] { StandardOutboundShareService::validateSocksLink(bad); }), linkError) << bad;
  }
  // An empty message means no FormatError was thrown, so credentials, a bracketed IPv6 address and
  // a fragment are all accepted.
  EXPECT_EQ(formatFailure([] { StandardOutboundShareService::validateSocksLink("socks://dTpw@[::1]:1080#x"); }), "");
}

}  // namespace
}  // namespace tovik
