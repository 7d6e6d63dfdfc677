/*
 * Checks how a server's outbound is turned into a database row, read back, inspected and changed,
 * and how a share link's tag is split into name and description. A row holds a Base64 document
 * with a single outbound and, if there is one, a description beside it under "meta". Reading
 * reverses this and uses the row's name where the outbound has no tag. Wrong documents are refused
 * with an error, while the functions that only look up a label or description return an empty
 * result.
 */
#include <gtest/gtest.h>

#include <QByteArray>

#include "core/errors/errors.h"
#include "service/connect_model/record_checks.h"
#include "service/servers/outbound/outbound_rows.h"

namespace tovik {
namespace {

using test::failure;

std::string base64(const std::string& text) {
  return QByteArray(text.data(), static_cast<qsizetype>(text.size())).toBase64().toStdString();
}
// The URL alphabet without padding is the form used for descriptions in the share link tests;
// stored rows use the standard alphabet above.
std::string urlBase64(const std::string& text) {
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()))
      .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
      .toStdString();
}
std::string decoded(const std::string& data) {
  return QByteArray::fromBase64(QByteArray::fromStdString(data)).toStdString();
}

// The row name is the first non-empty text among name, tag and protocol. In the document "name"
// becomes "tag", and an outbound with neither gets its protocol as tag, but an existing empty tag
// is left as it is. The tags column keeps its commas when parts are missing, so "vless,," is a
// protocol without network or security. A description is trimmed, and a blank one leaves out
// "meta" altogether.
TEST(OutboundCompanionTest, NamesTagsAndDocuments) {
  struct Case {
    const char* outbound;
    std::optional<std::string> description;
    const char* name;
    const char* tags;
    const char* document;
  } cases[] = {
      {R"({"protocol":"vless","name":"Tokyo","settings":{}})", std::nullopt, "Tokyo", "vless,,",
       R"({"outbounds":[{"protocol":"vless","settings":{},"tag":"Tokyo"}]})"},
      {R"({"protocol":"vmess"})", std::string("  "), "vmess", "vmess,,",
       R"({"outbounds":[{"protocol":"vmess","tag":"vmess"}]})"},
      {R"({})", std::nullopt, "", ",,", R"({"outbounds":[{}]})"},
      {R"({"tag":"","protocol":"trojan"})", std::nullopt, "trojan", "trojan,,",
       R"({"outbounds":[{"tag":"","protocol":"trojan"}]})"},
      {R"({"tag":"x","protocol":"vless","streamSettings":{"network":"tcp","security":"reality"}})",
       std::string(" Fast "), "x", "vless,tcp,reality",
       R"({"outbounds":[{"tag":"x","protocol":"vless","streamSettings":{"network":"tcp","security":"reality"}}],)"
       R"("meta":{"serverDescription":"Fast"}})"},
  };
  for (const auto& c : cases) {
    const CoreConfigCompanion row = outboundCompanion(parseJson(c.outbound), c.description);
    EXPECT_EQ(row.name->toStdString(), c.name) << c.outbound;
    EXPECT_EQ(row.tags->toStdString(), c.tags) << c.outbound;
    // Two levels are checked: that the column is written at all, and that the value written is not
    // null.
    ASSERT_TRUE(row.data.present() && row.data->has_value());
    EXPECT_EQ(decoded((*row.data)->toStdString()), c.document) << c.outbound;
    EXPECT_EQ(*row.type, "outbound");
    // 9000 lies just outside the range that isMeasuredDelay accepts, so a new row counts as not
    // measured.
    EXPECT_EQ(*row.delay, 9000);
    EXPECT_EQ(*row.subId, 0);
    // The storage rules fill the rest: the row id, group, order and favourite stay unwritten.
    EXPECT_FALSE(row.id.present());
    EXPECT_FALSE(row.manualGroupId.present());
    EXPECT_FALSE(row.manualSortOrder.present());
    EXPECT_FALSE(row.favorite.present());
  }
}

TEST(OutboundRowReadTest, ReadsBackWithTheRowName) {
  const auto companion = outboundCompanion(parseJson(R"({"protocol":"vless","name":"Tokyo"})"), std::string("Fast"));
  EXPECT_EQ(writeJsonCompact(readOutboundFromDbData(*companion.data, *companion.name)),
            R"({"protocol":"vless","tag":"Tokyo"})");
  EXPECT_EQ(outboundDocumentDescription((*companion.data)->toStdString()), "Fast");

  // An empty name counts as no name, so the row's name becomes the tag. If that is empty too, no
  // tag is written.
  const std::string untagged = base64(R"({"outbounds":[{"protocol":"ss","name":""}]})");
  EXPECT_EQ(writeJsonCompact(readOutboundFromDbData(untagged, "Row name")), R"({"protocol":"ss","tag":"Row name"})");
  EXPECT_EQ(writeJsonCompact(readOutboundFromDbData(untagged, "")), R"({"protocol":"ss"})");
  // A local type shows that readOutboundFromRow needs nothing but the members data and name, here
  // as Qt strings.
  struct Row {
    std::optional<QString> data;
    QString name;
  };
  EXPECT_EQ(writeJsonCompact(readOutboundFromRow(Row{QString::fromStdString(untagged), QStringLiteral("Qt name")})),
            R"({"protocol":"ss","tag":"Qt name"})");
  EXPECT_THROW(readOutboundFromRow(Row{std::nullopt, QStringLiteral("n")}), FormatError);

  // Null and empty data give the same message. The messages also show the levels of checking: the
  // root must be an object, it must hold exactly one outbound, and that outbound must be an
  // object. A missing "outbounds" key is reported like a wrong count.
  struct Case {
    std::optional<std::string> data;
    const char* message;
  } cases[] = {
      {std::nullopt, "Outbound database data is empty"},
      {std::string(), "Outbound database data is empty"},
      {base64(R"({"outbounds":[{},{}]})"), "Xray JSON must contain exactly one outbound"},
      {base64(R"({"other":[]})"), "Xray JSON must contain exactly one outbound"},
      {base64(R"([1])"), "Xray JSON root must be an object"},
      {base64(R"({"outbounds":["x"]})"), "Outbound must be an object"},
  };
  for (const auto& c : cases) EXPECT_EQ(failure([&] { readOutboundFromDbData(c.data, "n"); }), c.message);
  // Text that is not Base64, bytes that are not UTF-8 and unfinished JSON each give a FormatError;
  // their messages are not fixed here.
  EXPECT_THROW(readOutboundFromDbData(std::string("!!!"), "n"), FormatError);
  EXPECT_THROW(readOutboundFromDbData(base64("{\"outbounds\":[{\"tag\":\"\xff\"}]}"), "n"), FormatError);
  EXPECT_THROW(readOutboundFromDbData(base64("{"), "n"), FormatError);

  // Unlike reading the outbound, looking up the description does not throw on such data, so a
  // damaged row simply shows none.
  EXPECT_FALSE(outboundDocumentDescription(std::string("not base64!")));
  EXPECT_FALSE(outboundDocumentDescription(base64(R"({"outbounds":[],"meta":{"serverDescription":"  "}})")));
  EXPECT_FALSE(outboundDocumentDescription(base64(R"({"outbounds":[],"meta":"x"})")));
  EXPECT_FALSE(outboundDocumentDescription(std::nullopt));
}

// The label joins protocol, network and security in capitals, and a security of "none" is left
// out. Values of the wrong type count as absent: a dialerProxy of 1 gives nothing, and a tag of 5
// lets the display name fall back to the protocol.
TEST(OutboundInspectionTest, LabelsAndProxies) {
  const Json outbound = parseJson(R"({"tag":"t","protocol":"vless","streamSettings":{"network":"ws","security":"none",)"
                                  R"("sockopt":{"dialerProxy":"frag"}},"proxySettings":{"tag":"chain"}})");
  EXPECT_EQ(outboundProtocolLabel(outbound), "VLESS | WS");
  EXPECT_EQ(outboundProtocolLabel(
                parseJson(R"({"protocol":"vless","streamSettings":{"network":"tcp","security":"reality"}})")),
            "VLESS | TCP | REALITY");
  EXPECT_EQ(outboundDialerProxy(outbound), "frag");
  EXPECT_EQ(outboundProxyTag(outbound), "chain");
  EXPECT_FALSE(outboundDialerProxy(parseJson(R"({"streamSettings":{"sockopt":{"dialerProxy":1}}})")));
  EXPECT_FALSE(outboundProxyTag(parseJson(R"({"proxySettings":"chain"})")));
  EXPECT_EQ(outboundDisplayName(parseJson(R"({"tag":5,"protocol":"ss"})")), "ss");
  EXPECT_EQ(outboundDisplayName(parseJson(R"({"tag":"","protocol":""})")), "");
  EXPECT_EQ(outboundTags(parseJson(R"({"protocol":"vmess","streamSettings":"x"})")), "vmess,,");
}

// A null level is treated like a missing one and is created. A level that holds something else is
// refused instead of overwritten.
TEST(OutboundInspectionTest, SetDialerProxyCreatesLevelsOrLeavesTheOutboundAlone) {
  Json outbound = parseJson(R"({"tag":"a","streamSettings":null})");
  setOutboundDialerProxy(outbound, "fragment");
  EXPECT_EQ(writeJsonCompact(outbound), R"({"tag":"a","streamSettings":{"sockopt":{"dialerProxy":"fragment"}}})");

  for (const char* text : {R"({"tag":"a","streamSettings":"tcp"})", R"({"tag":"a","streamSettings":{"sockopt":[]}})"}) {
    Json refused = parseJson(text);
    const std::string message = failure([&] { setOutboundDialerProxy(refused, "fragment"); });
    EXPECT_TRUE(message == "streamSettings must be an object" || message == "sockopt must be an object") << message;
    // The outbound must be unchanged after a refusal, so the types have to be checked before
    // anything is written.
    EXPECT_EQ(refused, parseJson(text));
  }
  Json wrong = parseJson(R"({"streamSettings":"tcp"})");
  EXPECT_EQ(failure([&] { setOutboundDialerProxy(wrong, "f"); }), "streamSettings must be an object");
}

// A name becomes the tag and is then removed, and the alias is used only when the name is empty.
// An existing tag wins even when it is a number, as with 7, and the name is still dropped.
TEST(OutboundInspectionTest, CopyAndEncode) {
  EXPECT_EQ(writeJsonCompact(copyOutboundMap(parseJson(R"({"name":"n","protocol":"p"})"), std::string("alias"))),
            R"({"protocol":"p","tag":"n"})");
  EXPECT_EQ(writeJsonCompact(copyOutboundMap(parseJson(R"({"name":"","protocol":"p"})"), std::string("alias"))),
            R"({"protocol":"p","tag":"alias"})");
  EXPECT_EQ(writeJsonCompact(copyOutboundMap(parseJson(R"({"tag":7,"name":"n"})"))), R"({"tag":7})");
  EXPECT_EQ(encodeSingleOutbound(parseJson(R"({"tag":"a"})")),
            "{\n  \"outbounds\": [\n    {\n      \"tag\": \"a\"\n    }\n  ]\n}");
  // Delays from 0 to 8999 are real measurements; -1 and values from 9000 up are not.
  EXPECT_TRUE(isMeasuredDelay(0));
  EXPECT_TRUE(isMeasuredDelay(8999));
  for (const std::int64_t delay : {-1, 9000, 10000, 11000}) EXPECT_FALSE(isMeasuredDelay(delay)) << delay;
}

// The description starts at "?serverDescription=" or "&serverDescription=", in exactly this case,
// and ends at the next "#" or "&". Blanks before the separator are cut, so "Tokyo ?" gives
// "Tokyo". Without the separator the tag stays whole, as in "Tokyo serverDescription=abc". An
// empty value yields no description, and a value that is not Base64 is kept as plain text.
TEST(ShareLinkTagTest, Split) {
  using Result = std::pair<std::string, std::optional<std::string>>;
  const std::string encoded = urlBase64("Fast \xE2\x9C\x93 server?");
  struct Case {
    std::string tag;
    Result expected;
  } cases[] = {
      {"Tokyo ?serverDescription=" + encoded + "#frag&x", {"Tokyo", "Fast \xE2\x9C\x93 server?"}},
      {"Tokyo&serverDescription=" + encoded, {"Tokyo", "Fast \xE2\x9C\x93 server?"}},
      {"Tokyo?serverDescription=", {"Tokyo", std::nullopt}},
      {"Tokyo?serverDescription=&more", {"Tokyo", std::nullopt}},
      {"Tokyo?serverDescription=plain words!", {"Tokyo", "plain words!"}},
      {"Tokyo serverDescription=abc", {"Tokyo serverDescription=abc", std::nullopt}},
      {"Tokyo?ServerDescription=abc", {"Tokyo?ServerDescription=abc", std::nullopt}},
      {"Tokyo", {"Tokyo", std::nullopt}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitShareLinkTag(c.tag), c.expected) << c.tag;
  // Valid Base64 of bytes that are no UTF-8 keeps the value as written.
  EXPECT_EQ(decodeShareDescription(urlBase64("\xff\xfe")), urlBase64("\xff\xfe"));
}

}  // namespace
}  // namespace tovik
