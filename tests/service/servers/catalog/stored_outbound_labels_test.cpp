#include <gtest/gtest.h>

#include <QByteArray>
#include <string>

#include "core/errors/errors.h"
#include "service/servers/outbound/outbound_rows.h"
#include "service/servers/outbound/stored_outbound_labels.h"

namespace tovik {
namespace {

// What the labels must equal: the full reading of the row, then the three label functions.
std::optional<StoredOutboundLabels> byFullReading(const std::optional<QString>& data, const QString& name) {
  try {
    const Json outbound = readOutboundFromDbData(data, name);
    StoredOutboundLabels labels;
    labels.displayName = outboundDisplayName(outbound);
    labels.protocolLabel = outboundProtocolLabel(outbound);
    labels.description =
        outboundDocumentDescription(data ? std::optional<std::string>(data->toStdString()) : std::nullopt);
    return labels;
  } catch (const FormatError&) {
    return std::nullopt;
  }
}

std::optional<StoredOutboundLabels> byOnePass(const std::optional<QString>& data, const QString& name) {
  try {
    return readStoredOutboundLabels(data, name);
  } catch (const FormatError&) {
    return std::nullopt;
  }
}

QString stored(const std::string& text) { return QString::fromLatin1(QByteArray::fromStdString(text).toBase64()); }

TEST(StoredOutboundLabelsTest, EqualTheFullReading) {
  const std::string deep = std::string(600, '[') + std::string(600, ']');
  struct Case {
    const char* what;
    std::optional<QString> data;
    QString name;
  } cases[] = {
      {"typical",
       stored(R"({"outbounds":[{"protocol":"vless","streamSettings":{"network":"tcp","security":"reality"},)"
              R"("tag":"🇩🇪 Berlin"}],"meta":{"serverDescription":"  Near  "}})"),
       QStringLiteral("row")},
      {"no tag: its name", stored(R"({"outbounds":[{"protocol":"trojan","name":"Named"}]})"), QStringLiteral("row")},
      {"no tag, empty name: the row name", stored(R"({"outbounds":[{"protocol":"trojan","name":""}]})"),
       QStringLiteral("row")},
      {"no tag, no row name: the protocol", stored(R"({"outbounds":[{"protocol":"trojan"}]})"), QString()},
      {"empty tag kept: the protocol", stored(R"({"outbounds":[{"tag":"","protocol":"ss"}]})"), QStringLiteral("row")},
      {"tag not a text", stored(R"({"outbounds":[{"tag":5,"protocol":"ss"}]})"), QStringLiteral("row")},
      {"later members win", stored(R"({"outbounds":[{"tag":"a","tag":"b","protocol":"x","protocol":7}]})"),
       QStringLiteral("row")},
      {"later stream settings replace earlier ones",
       stored(R"({"outbounds":[{"streamSettings":{"network":"ws"},"streamSettings":{"security":"tls"}}]})"), QString()},
      {"stream settings not an object", stored(R"({"outbounds":[{"protocol":"vmess","streamSettings":"tcp"}]})"),
       QString()},
      {"security none",
       stored(R"({"outbounds":[{"protocol":"vmess","streamSettings":{"network":"ws","security":"none"}}]})"),
       QString()},
      {"nested keys of the same names are not read",
       stored(R"({"outbounds":[{"settings":{"tag":"inner","protocol":"p","outbounds":[]},"protocol":"http"}],)"
              R"("x":{"meta":{"serverDescription":"no"}}})"),
       QString()},
      {"later outbounds replace earlier ones",
       stored(R"({"outbounds":[{"tag":"first"}],"outbounds":[{"protocol":"second"}]})"), QString()},
      {"blank description", stored(R"({"outbounds":[{"tag":"t"}],"meta":{"serverDescription":"   "}})"), QString()},
      {"description not a text", stored(R"({"outbounds":[{"tag":"t"}],"meta":{"serverDescription":1}})"), QString()},
      {"byte order mark",
       stored("\xEF\xBB\xBF"
              R"({"outbounds":[{"tag":"t"}]})"),
       QString()},
      {"two outbounds", stored(R"({"outbounds":[{"tag":"a"},{"tag":"b"}]})"), QString()},
      {"no outbounds", stored(R"({"meta":{}})"), QString()},
      {"outbound not an object", stored(R"({"outbounds":["vless"]})"), QString()},
      {"root not an object", stored(R"([{"outbounds":[]}])"), QString()},
      {"number too large", stored(R"({"outbounds":[{"tag":"t","port":1e400}]})"), QString()},
      {"too deep", stored(R"({"outbounds":[{"tag":"t","x":)" + deep + "}]}"), QString()},
      {"broken JSON", stored(R"({"outbounds":[{"tag":"t"})"), QString()},
      {"invalid UTF-8", stored("{\"outbounds\":[{\"tag\":\"\xC3\x28\"}]}"), QString()},
      {"escaped keys and texts",
       stored(R"({"out\u0062ounds":[{"t\u0061g":"caf\u00e9 \"x\"","protocol":"vl\u0065ss"}],)"
              R"("meta":{"server\u0044escription":"d\u00e9"}})"),
       QString()},
      {"white space everywhere",
       stored(
           " {\n \"outbounds\" : [ { \"protocol\" : \"ss\" , \"streamSettings\" : { \"network\" : \"ws\" } } ] } \r\n"),
       QString()},
      {"empty outbounds", stored(R"({"outbounds":[]})"), QString()},
      {"text after the document", stored(R"({"outbounds":[{"tag":"t"}]} x)"), QString()},
      {"a large number in a member not read", stored(R"({"outbounds":[{"tag":"t","port":2e308}]})"), QString()},
      {"a tiny number in a member not read", stored(R"({"outbounds":[{"tag":"t","port":1e-400}]})"), QString()},
      {"a broken second outbound", stored(R"({"outbounds":[{"tag":"t"},{"tag":}]})"), QString()},
      {"not Base64", QStringLiteral("%%%"), QString()},
      {"empty", QString(), QString()},
      {"absent", std::nullopt, QString()},
  };
  for (const Case& c : cases) {
    const auto expected = byFullReading(c.data, c.name);
    const auto actual = byOnePass(c.data, c.name);
    ASSERT_EQ(actual.has_value(), expected.has_value()) << c.what;
    if (!expected) continue;
    EXPECT_EQ(actual->displayName, expected->displayName) << c.what;
    EXPECT_EQ(actual->protocolLabel, expected->protocolLabel) << c.what;
    EXPECT_EQ(actual->description, expected->description) << c.what;
  }
}

}  // namespace
}  // namespace tovik
