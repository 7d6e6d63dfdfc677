// The body reader over the built stand-in core library: share text and WireGuard versus
// complete configurations, provider and outbound rows, and the refusals of each mode.
#include <gtest/gtest.h>

#include "core/bridge/libxray/libxray_invoke_exception.h"
#include "core/errors/failure_details.h"
#include "core/tools/json_tool.h"
#include "service/servers/subscription/subscription_configuration_reader.h"
#include "subscription_test_support.h"
#include "support/run_task.h"

namespace tovik::test {
namespace {

SubscriptionInput input(SubscriptionPanel panel = SubscriptionPanel::generic,
                        std::optional<SubscriptionMode> mode = std::nullopt) {
  SubscriptionInput made;
  made.name = QStringLiteral("Provider");
  made.url = QStringLiteral("https://provider.example/sub");
  made.panel = panel;
  made.mode = mode;
  return made;
}

class SubscriptionReaderTest : public ::testing::Test {
 protected:
  SubscriptionConfigurationResult read(const std::string& body, const SubscriptionInput& in) {
    SubscriptionConfigurationReader reader(core_.readerDependencies());
    return runTask(reader.read(QString::fromStdString(body), in));
  }
  // The message of the FormatError the read raises, with whether it was the mode mismatch.
  std::pair<std::string, bool> refusal(const std::string& body, const SubscriptionInput& in) {
    try {
      read(body, in);
    } catch (const SubscriptionFormatMismatch& error) {
      return {error.message(), true};
    } catch (const FormatError& error) {
      return {error.message(), false};
    }
    return {"", false};
  }
  StandInCore core_;
};

std::vector<QString> typesOf(const SubscriptionConfigurationResult& result) {
  std::vector<QString> types;
  for (const auto& row : result.rows) types.push_back(row.type.value());
  return types;
}

TEST_F(SubscriptionReaderTest, ShareTextGivesOrdinaryRows) {
  for (const auto& mode : {std::optional<SubscriptionMode>(), std::optional(SubscriptionMode::appManaged)}) {
    // Base64 of the link list, as providers serve it.
    const auto result = read(base64Text(kTrojanLink).toStdString(), input(SubscriptionPanel::generic, mode));
    EXPECT_EQ(result.mode, SubscriptionMode::appManaged);
    EXPECT_FALSE(result.convertedToOrdinary);
    ASSERT_EQ(result.count(), 1);
    EXPECT_EQ(result.rows[0].name.value(), QStringLiteral("Paris"));
  }
  // Nothing readable: the converter's own reason for the first line.
  SubscriptionConfigurationReader reader(core_.readerDependencies());
  EXPECT_THROW(runTask(reader.read(QStringLiteral("not a link"), input())), LibXrayInvokeException);
}

// The body as received gives the rows (or the refusal) its text gives: UTF-8 names as they are,
// bytes that are not UTF-8 as replacement characters, a byte order mark, a JSON document.
TEST_F(SubscriptionReaderTest, BodyBytesReadAsTheirText) {
  const auto outcome = [this](auto body) {
    SubscriptionConfigurationReader reader(core_.readerDependencies());
    try {
      return QStringList{QStringLiteral("rows")} + [&] {
        QStringList rows;
        for (const auto& row : runTask(reader.read(std::move(body), input())).rows) rows << row.toString();
        return rows;
      }();
    } catch (const std::exception&) {
      return QStringList{QStringLiteral("failed"), QString::fromStdString(failureDetails(std::current_exception()))};
    }
  };
  const std::string link = kTrojanLink;
  const std::vector<std::string> bodies = {
      base64Text(link).toStdString(),
      link + "\n" + link + "%20\xD8\xB3\xD9\x88 \xF0\x9F\x9A\x80",
      link + " \xFF\xFE\n" + link + "\xC3",
      "\xEF\xBB\xBF" + link,
      writeJsonCompact(Json::array({providerConfiguration("First")})),
      "not a link \xFF",
  };
  for (const std::string& body : bodies) {
    const QByteArray bytes = QByteArray::fromStdString(body);
    const QStringList fromBytes = outcome(bytes);
    EXPECT_EQ(fromBytes, outcome(QString::fromUtf8(bytes))) << bytes.toPercentEncoding().toStdString();
    EXPECT_GT(fromBytes.size(), 1);
  }
}

TEST_F(SubscriptionReaderTest, ConfigurationsBecomeProviderAndOutboundRows) {
  Json list =
      Json::array({providerConfiguration("First"), providerConfiguration("Second", 70000), providerConfiguration("")});
  list[2]["name"] = "  ";  // neither remarks nor a usable name: named by position
  list[0]["outbounds"].push_back(Json{{"tag", "chained"},
                                      {"protocol", "trojan"},
                                      {"proxySettings", {{"tag", "proxy"}}},
                                      {"settings", list[0]["outbounds"][0]["settings"]}});
  const auto result = read(writeJsonCompact(list), input());
  EXPECT_EQ(result.mode, SubscriptionMode::providerManaged);
  EXPECT_EQ(typesOf(result), (std::vector<QString>{"Remnawave", "outbound", "Remnawave", "outbound"}));
  EXPECT_EQ(result.rows[0].name.value(), QStringLiteral("First"));
  EXPECT_EQ(result.rows[2].name.value(), QStringLiteral("Provider 3"));
  EXPECT_EQ(result.rows[0].tags.value(), QString());
  // The provider row holds the configuration exactly as received, members in their order.
  EXPECT_EQ(JsonTool::decodeBase64ToJson(result.rows[0].data.value()->toStdString()), list[0]);
  EXPECT_EQ(result.count(), 2);
  EXPECT_EQ(core_.tests, 3);  // one core test per configuration
  EXPECT_EQ(core_.guardedRuns, 1);
}

TEST_F(SubscriptionReaderTest, RefusalsOfEachMode) {
  const std::string onlyOutbounds = writeJsonCompact(Json{{"outbounds", Json::array()}});
  const std::string freedomOnly =
      writeJsonCompact(Json{{"remarks", "x"}, {"outbounds", Json::array({Json{{"protocol", "freedom"}}})}});
  struct Case {
    std::string body;
    SubscriptionInput in;
    std::string message;
    bool mismatch;
  };
  const std::vector<Case> cases = {
      {onlyOutbounds, input(SubscriptionPanel::generic, SubscriptionMode::providerManaged),
       kNeedsCompleteConfigurations, true},
      {kTrojanLink, input(SubscriptionPanel::generic, SubscriptionMode::providerManaged), kNeedsCompleteConfigurations,
       true},
      {"[]", input(), kNeedsConfigurationObjects, false},
      {"[1, 2]", input(), kNeedsConfigurationObjects, false},
      {freedomOnly, input(SubscriptionPanel::generic, SubscriptionMode::appManaged), kNoUsableConfigurations, false},
      {writeJsonCompact(Json::array({providerConfiguration("bad", 70000)})), input(), "", false},
  };
  for (const auto& c : cases) {
    const auto [message, mismatch] = refusal(c.body, c.in);
    if (c.message.empty()) {
      EXPECT_NE(message.find("port must be between 1 and 65535"), std::string::npos) << message;
    } else {
      EXPECT_EQ(message, c.message) << c.body;
    }
    EXPECT_EQ(mismatch, c.mismatch) << c.body;
  }
  // An object of only outbounds is share text for an ordinary subscription, read by the
  // converter: it holds no server.
  EXPECT_EQ(refusal(onlyOutbounds, input()).first, kNoUsableNodes);
  // A body that starts like JSON but is broken is a JSON error, not share text.
  EXPECT_NE(refusal("[{\"outbounds\": ", input()).first, kNoUsableNodes);
}

TEST_F(SubscriptionReaderTest, ProviderPanelReadsShareTextAsConverted) {
  const auto converted = read(kTrojanLink, input(SubscriptionPanel::remnawave));
  EXPECT_TRUE(converted.convertedToOrdinary);
  EXPECT_EQ(converted.mode, SubscriptionMode::appManaged);
  EXPECT_EQ(converted.count(), 1);
}

TEST_F(SubscriptionReaderTest, CoreDecodingFailuresPassOn) {
  SubscriptionConfigurationReader reader(core_.readerDependencies());
  const std::string armored = "-----BEGIN AGE ENCRYPTED FILE-----\nnot really\n-----END AGE ENCRYPTED FILE-----\n";
  EXPECT_THROW(runTask(reader.read(QString::fromStdString(armored), input())), LibXrayInvokeException);
}

}  // namespace
}  // namespace tovik::test
