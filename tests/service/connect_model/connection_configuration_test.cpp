/*
 * Checks how saved connection settings and the platform policy are read from JSON, written back
 * and validated. Texts go through the two helpers below, which parse and then build the model, and
 * the result is compared by field, by equality or as encoded text. Broken input is told apart by
 * exception type: FormatError for wrong types and ranges, ArgumentError for an unknown traffic
 * mode name, StateError for a missing custom route. The remembered selection is read tolerantly,
 * so bad input there yields no value instead of an error.
 */
#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "service/connect/connection_configuration.h"

namespace tovik {
namespace {

ConnectionConfiguration read(const std::string& text) { return ConnectionConfiguration::fromJson(parseJson(text)); }
ConnectionSettings settings(const std::string& text) { return ConnectionSettings::fromJson(parseJson(text)); }

TEST(ConnectionConfigurationTest, EmptyDocumentReadsAsDefaults) {
  const auto configuration = read("{}");
  const auto& connection = configuration.connection;
  EXPECT_FALSE(connection.expert);
  EXPECT_FALSE(connection.rawId);
  EXPECT_EQ(connection.selection, ServerSelection::automatic());
  EXPECT_FALSE(connection.rememberedOrdinarySelection);
  EXPECT_EQ(connection.trafficMode, TrafficMode::smart);
  EXPECT_FALSE(connection.customId);
  EXPECT_EQ(connection.smart, SmartRoutingSettings());
  EXPECT_EQ(configuration.policy.canonicalText(), PlatformPolicy().canonicalText());
  // Comparing the encoded text also covers written fields that have no check of their own above.
  EXPECT_EQ(configuration.encode(), ConnectionConfiguration{}.encode());
  // A null part reads like an absent one.
  EXPECT_EQ(read(R"({"connection":null,"policy":null})").encode(), configuration.encode());
}

// The two ids are written as null when unset, while the unset remembered selection has no key at
// all. The comparison is on text, so the order of the keys is fixed by this test as well: adding
// or moving a written key means changing this literal.
TEST(ConnectionConfigurationTest, DefaultsWriteNullIdsAndLeaveTheRememberedSelectionOut) {
  const Json json = ConnectionSettings{}.toJson();
  EXPECT_EQ(writeJsonCompact(json),
            R"({"expert":false,"rawId":null,"selection":{"kind":"automatic"},"trafficMode":"smart","customId":null,)"
            R"("smart":{"entryCount":1,"finalExitId":null,"directRegions":["CN"],"directPrivate":true,)"
            R"("directApple":true,"directWindows":true,"directDns":true,)"
            R"("dns":{"proxyResolvers":[{"address":"tcp://8.8.8.8"}],"directResolvers":[{"address":"tcp://8.8.8.8"}],)"
            R"("disableCache":false,"sameExitOnly":false,"nonAddressPolicy":"proxy"},)"
            R"("sniffing":{"enabled":true,"routeOnly":false,"metadataOnly":false},)"
            R"("selection":{"type":"roundRobin","probeURL":"https://www.google.com/generate_204",)"
            R"("probeInterval":"60s","enableConcurrency":true},"fakeDns":false,"fragment":false,"blockAds":false}})");
}

// Only trafficMode is given, so the other parts must come out as the defaults although the mode is
// not the default one.
TEST(ConnectionConfigurationTest, TableDefaultTextReadsAsAllVpn) {
  const auto configuration = read(R"({"connection":{"trafficMode":"allVpn"}})");
  ConnectionConfiguration expected;
  expected.connection.trafficMode = TrafficMode::allVpn;
  EXPECT_EQ(configuration.encode(), expected.encode());
}

// The document sets values that careless handling would lose: a source id of 0, which is an id and
// not an absent one, a region in lower case, and text with blanks at its ends.
TEST(ConnectionConfigurationTest, CanonicalTextRoundTripsByteIdentical) {
  ConnectionConfiguration configuration;
  configuration.connection.expert = true;
  configuration.connection.rawId = 7;
  configuration.connection.selection = ServerSelection::source(0);
  configuration.connection.rememberedOrdinarySelection = ServerSelection::server(12);
  configuration.connection.trafficMode = TrafficMode::custom;
  configuration.connection.customId = 3;
  configuration.connection.smart =
      SmartRoutingSettings({.entryCount = 3,
                            .finalExitId = 44,
                            .directRegions = {"RU", "ir"},
                            .directApple = false,
                            .dns = {.proxyResolvers = {{" 1.1.1.1 "}}, .sameExitOnly = true},
                            .fakeDns = true,
                            .blockAds = true});
  // The default document is edited and read back through fromJson, so the policy passes the same
  // reading as one that came from text.
  Json policy = PlatformPolicy::defaultDocument();
  policy["ipv6Enabled"] = false;
  policy["xrayOutboundInterfaceName"] = "Ethernet 2 ";
  configuration.policy = PlatformPolicy::fromJson(policy);

  const std::string text = configuration.encode();
  // The texts are compared, not the objects, so what counts is that one read and one write
  // reproduce the same bytes.
  EXPECT_EQ(read(text).encode(), text);
  // "Ethernet" has 8 letters, so the right side is the position of the blank after it. It matches
  // only if no blank or line break comes earlier in the text, which rules out indented output and
  // a blank after a colon or comma before that point.
  EXPECT_EQ(text.find_first_of(" \n"), text.find("Ethernet 2 ") + 8);  // the only blank is inside a value
  EXPECT_EQ(read(ConnectionConfiguration{}.encode()).encode(), ConnectionConfiguration{}.encode());
}

// A value of the wrong type is not replaced by its default; one such value, however deep, makes
// the read throw. A server selection without an id belongs here too, as does a single number among
// the region names.
TEST(ConnectionConfigurationTest, WrongTypesFailTheWholeRead) {
  const char* documents[] = {
      "[]",
      R"({"connection":[]})",
      R"({"policy":"x"})",
      R"({"connection":{"expert":"yes"}})",
      R"({"connection":{"rawId":"7"}})",
      R"({"connection":{"customId":true}})",
      R"({"connection":{"selection":"automatic"}})",
      R"({"connection":{"selection":{"kind":"server"}}})",
      R"({"connection":{"selection":{"kind":"source","id":"1"}}})",
      R"({"connection":{"trafficMode":3}})",
      R"({"connection":{"smart":[]}})",
      R"({"connection":{"smart":{"directRegions":["CN",1]}}})",
      R"({"connection":{"smart":{"directRegions":"CN"}}})",
      R"({"connection":{"smart":{"fakeDns":1}}})",
      R"({"connection":{"smart":{"dns":[]}}})",
  };
  for (const char* document : documents) {
    EXPECT_THROW(read(document), FormatError) << document;
  }
}

// A string that is no known mode name gives ArgumentError, while a number in the same place gives
// FormatError in the test above. Case matters, and null means smart. The form that toString
// returns, such as "TrafficMode.smart", is not accepted as input, so it cannot serve as the stored
// name.
TEST(ConnectionConfigurationTest, TrafficModeNamesAreExact) {
  EXPECT_EQ(settings(R"({"trafficMode":"custom"})").trafficMode, TrafficMode::custom);
  EXPECT_EQ(settings(R"({"trafficMode":null})").trafficMode, TrafficMode::smart);
  for (const char* name : {"allvpn", "AllVpn", "Smart", "", "TrafficMode.smart"}) {
    EXPECT_THROW(settings(std::string(R"({"trafficMode":")") + name + "\"}"), ArgumentError) << name;
  }
  EXPECT_EQ(toString(TrafficMode::allVpn), "TrafficMode.allVpn");
  EXPECT_EQ(toString(SelectionKind::source), "SelectionKind.source");
}

// An unknown kind, even one that is a number, falls back to automatic and its id is dropped. For
// server and source the id is taken as it stands, so 0 and -2 are kept; the range of an id is
// checked only for the remembered selection.
TEST(ConnectionConfigurationTest, SelectionReading) {
  struct Case {
    const char* json;
    ServerSelection expected;
  } cases[] = {
      {R"({"kind":"nothing","id":4})", ServerSelection::automatic()},
      {R"({"kind":7})", ServerSelection::automatic()},
      {R"({"kind":"automatic","id":4})", ServerSelection::automatic()},
      {R"({"kind":"server","id":0})", ServerSelection::server(0)},
      {R"({"kind":"source","id":-2})", ServerSelection::source(-2)},
  };
  for (const auto& c : cases) EXPECT_EQ(ServerSelection::fromJson(parseJson(c.json)), c.expected) << c.json;
  // The id is written only for a kind that uses one.
  EXPECT_EQ(writeJsonCompact(ServerSelection::automatic().toJson()), R"({"kind":"automatic"})");
  EXPECT_EQ(writeJsonCompact(ServerSelection::server(5).toJson()), R"({"kind":"server","id":5})");
}

TEST(ConnectionConfigurationTest, IdsAndCountsMustBeWholeNumbers) {
  // A fraction or a number beyond the 64-bit range names no row and no count: it is a type
  // error, never truncated to a neighbouring server.
  const struct {
    const char* json;
    const char* key;
  } cases[] = {
      {R"({"selection":{"kind":"server","id":1.5}})", "id"},
      {R"({"selection":{"kind":"source","id":0.5}})", "id"},
      {R"({"selection":{"kind":"server","id":1e3}})", "id"},
      {R"({"selection":{"kind":"server","id":18446744073709551615}})", "id"},
      {R"({"rawId":2.5})", "rawId"},
      {R"({"customId":-0.5})", "customId"},
      {R"({"smart":{"entryCount":1.9}})", "entryCount"},
      {R"({"smart":{"finalExitId":3.25}})", "finalExitId"},
      {R"({"smart":{"finalExitId":9223372036854775808}})", "finalExitId"},
  };
  // The type of the number decides, not only its value: 1e3 equals 1000 but is written as a
  // floating-point number and is refused. 18446744073709551615 is the largest unsigned 64-bit
  // value and 9223372036854775808 is one more than the largest signed one, so both would change if
  // they were squeezed into int64. The message names the innermost key alone, without the path to
  // it.
  for (const auto& c : cases) {
    try {
      settings(c.json);
      // Without this line a read that does not throw would pass unnoticed.
      ADD_FAILURE() << c.json;
    } catch (const FormatError& error) {
      EXPECT_EQ(error.message(), std::string(c.key) + " must be an integer") << c.json;
    }
  }
  // The largest signed value is the last one that is still accepted.
  EXPECT_EQ(settings(R"({"selection":{"kind":"server","id":9223372036854775807}})").selection,
            ServerSelection::server(INT64_MAX));
  EXPECT_EQ(settings(R"({"rawId":-3})").rawId, -3);
}

// A server id must be at least 1 here and a source id at least 0, so server 0 and source -1 are
// dropped while source 0 stays. The id "3" as a string, a fraction or an unknown kind also gives
// no value, though the first two would fail the whole read if they stood in the selection key.
TEST(ConnectionConfigurationTest, RememberedSelectionIsReadTolerantly) {
  struct Case {
    const char* value;
    std::optional<ServerSelection> expected;
  } cases[] = {
      {R"({"kind":"automatic"})", ServerSelection::automatic()},
      {R"({"kind":"source","id":0})", ServerSelection::source(0)},
      {R"({"kind":"server","id":1})", ServerSelection::server(1)},
      {R"({"kind":"server","id":0})", std::nullopt},
      {R"({"kind":"source","id":-1})", std::nullopt},
      {R"({"kind":"server","id":"3"})", std::nullopt},
      {R"({"kind":"server","id":2.5})", std::nullopt},
      {R"({"kind":"server"})", std::nullopt},
      {R"({"kind":"other","id":3})", std::nullopt},
      {R"("server")", std::nullopt},
      {R"([1])", std::nullopt},
      {"null", std::nullopt},
  };
  for (const auto& c : cases) {
    // The value is pasted in as raw JSON, which lets the table hold strings, arrays and null next
    // to objects.
    const auto read = settings(std::string(R"({"rememberedOrdinarySelection":)") + c.value + "}");
    EXPECT_EQ(read.rememberedOrdinarySelection, c.expected) << c.value;
  }
}

// Counts from 1 to 3 are valid; 0 and 4 are the nearest values outside.
TEST(ConnectionConfigurationTest, EntryCountBoundsUseTheEnDashMessage) {
  for (const char* count : {"0", "4", "-1"}) {
    try {
      settings(std::string(R"({"smart":{"entryCount":)") + count + "}}");
      ADD_FAILURE() << count;
    } catch (const FormatError& error) {
      // The three escaped bytes are the en dash in UTF-8. The literal is split before the 3
      // because a hex escape takes in every hex digit that follows, so "\x933" would be read as
      // one escape that is too large.
      EXPECT_EQ(error.message(),
                "Entry count must be 1\xE2\x80\x93"
                "3");
    }
  }
  EXPECT_EQ(settings(R"({"smart":{"entryCount":3}})").smart.entryCount(), 3);
  // The constructor checks the range itself, so settings built in code are held to it as well as
  // those read from JSON.
  EXPECT_THROW(SmartRoutingSettings({.entryCount = 0}), FormatError);
}

TEST(ConnectionConfigurationTest, DirectRegionsAndLegacyDirectAddress) {
  // An empty list means no direct regions and is kept; only a missing key brings in the default
  // "CN".
  EXPECT_TRUE(settings(R"({"smart":{"directRegions":[]}})").smart.directRegions().empty());
  EXPECT_EQ(settings(R"({"smart":{}})").smart.directRegions(), std::vector<std::string>{"CN"});

  // The old single address takes the place of the first direct resolver: "a" gives way to it and
  // "b" stays second. It is not written back under its old key, so one read and write moves the
  // data to the new form.
  const auto smart = settings(R"({"smart":{"directDnsAddress":"https://1.1.1.1/dns-query",)"
                              R"("dns":{"directResolvers":[{"address":"a"},{"address":"b"}]}}})")
                         .smart;
  const Json written = smart.toJson();
  EXPECT_FALSE(written.contains("directDnsAddress"));
  EXPECT_EQ(writeJsonCompact(written["dns"]["directResolvers"]),
            R"([{"address":"https://1.1.1.1/dns-query"},{"address":"b"}])");
  // With an empty list the default resolver is the one replaced.
  const auto fromEmpty = settings(R"({"smart":{"directDnsAddress":"9.9.9.9","dns":{"directResolvers":[]}}})").smart;
  EXPECT_EQ(writeJsonCompact(fromEmpty.toJson()["dns"]["directResolvers"]), R"([{"address":"9.9.9.9"}])");
}

// Callers can change settings by editing the written JSON and reading it again. Setting a key to
// null clears an optional value, even for the remembered selection, whose key is not written when
// it is unset. Keys that were not touched, here the smart settings, must come back equal.
TEST(ConnectionConfigurationTest, EveryWrittenKeyCanBeReplacedOnItsOwn) {
  ConnectionSettings current;
  current.rememberedOrdinarySelection = ServerSelection::source(2);
  current.customId = 9;
  Json edited = current.toJson();
  edited["rememberedOrdinarySelection"] = nullptr;
  edited["customId"] = nullptr;
  edited["selection"] = ServerSelection::server(4).toJson();
  const auto next = ConnectionSettings::fromJson(edited);
  EXPECT_FALSE(next.rememberedOrdinarySelection);
  EXPECT_FALSE(next.customId);
  EXPECT_EQ(next.selection, ServerSelection::server(4));
  EXPECT_EQ(next.smart, current.smart);
}

// The argument is the count that a custom route asks for, and it matters only in custom mode.
// Expert mode needs 0 entries even with a server selected, and a fixed server or allVpn needs 1
// even if entryCount is 3. Smart mode uses entryCount: with a count of 2 and a route argument of 3
// the answer is 2.
TEST(ConnectionConfigurationTest, RequiredEntries) {
  const auto required = [](const char* json, std::optional<std::int64_t> route) {
    return settings(json).requiredEntries(route);
  };
  EXPECT_EQ(required(R"({"expert":true,"selection":{"kind":"server","id":3}})", std::nullopt), 0);
  EXPECT_EQ(required(R"({"selection":{"kind":"server","id":3},"smart":{"entryCount":3}})", std::nullopt), 1);
  EXPECT_EQ(required(R"({"trafficMode":"allVpn","smart":{"entryCount":3}})", std::nullopt), 1);
  EXPECT_EQ(required(R"({"trafficMode":"custom"})", 2), 2);
  EXPECT_EQ(required(R"({"trafficMode":"smart","smart":{"entryCount":2}})", 3), 2);
  EXPECT_EQ(required(R"({"selection":{"kind":"source","id":0},"smart":{"entryCount":3}})", std::nullopt), 3);
  // Custom mode has no count of its own to fall back on, so a missing route argument throws.
  try {
    required(R"({"trafficMode":"custom"})", std::nullopt);
    ADD_FAILURE();
  } catch (const StateError& error) {
    EXPECT_EQ(error.message(), "Custom route is required");
  }
}

TEST(ConnectionConfigurationTest, SmartValidation) {
  const auto validate = [](const char* json) { settings(json).smart.validate(); };
  // Returns the text of the FormatError, or an empty string when reading and validating both
  // succeed.
  const auto message = [&](const char* json) -> std::string {
    try {
      validate(json);
    } catch (const FormatError& error) {
      return error.message();
    }
    return "";
  };
  EXPECT_EQ(message(R"({"smart":{"fakeDns":true,"sniffing":{"enabled":false}}})"), "FakeDNS requires managed sniffing");
  // Both the sniffing and the strategy are wrong here, and the sniffing message must win, which
  // fixes the order of the two checks.
  EXPECT_EQ(message(R"({"smart":{"fakeDns":true,"sniffing":{"enabled":false},"selection":{"type":"x"}}})"),
            "FakeDNS requires managed sniffing");
  EXPECT_EQ(message(R"({"smart":{"fakeDns":true}})"), "");
  EXPECT_EQ(message(R"({"smart":{"selection":{"type":"random"}}})"), "Unsupported proxy selection strategy");
  EXPECT_EQ(message(R"({"smart":{"dns":{"directResolvers":[{"address":"localhost"}]}}})"),
            "Ordinary DNS resolvers must use routed remote addresses");
  // Direct resolvers are checked only while direct resolution is on.
  EXPECT_EQ(message(R"({"smart":{"directDns":false,"dns":{"directResolvers":[{"address":"localhost"}]}}})"), "");
  EXPECT_EQ(message(R"({"smart":{"dns":{"proxyResolvers":[{"address":"  "}]}}})"), "DNS address is invalid");
}

}  // namespace
}  // namespace tovik
