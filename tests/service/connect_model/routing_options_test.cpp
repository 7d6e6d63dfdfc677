/*
 * Exercises three settings records for DNS, sniffing and proxy selection, following each from
 * parsed JSON through validation to the effective and stored Xray forms and, where one exists,
 * back again. Expected results are mostly literal JSON text, so a change in key order or in which
 * keys are left out fails a test just as a changed value does. Refusals are compared by message,
 * with an empty message standing for acceptance, and diagnostics from stored sections are also
 * compared by the JSON path they name. The tests share no state, so each can be read and run by
 * itself.
 */
#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "service/connect_model/record_checks.h"
#include "service/connect/routing/ping_url.h"
#include "service/connect/routing/routing_dns_settings.h"
#include "service/connect/routing/routing_selection_settings.h"
#include "service/connect/routing/routing_sniffing_settings.h"

namespace tovik {
namespace {

using test::failure;
using test::compact;

// Missing, empty and null lists must give the same output. A null list is therefore no error here,
// while a list of the wrong type is one in ReadingRefusesBadValues.
TEST(RoutingDnsSettingsTest, ResolverListsFallBackToTheDefault) {
  for (const char* text : {"{}", R"({"proxyResolvers":[],"directResolvers":[]})", R"({"proxyResolvers":null})"}) {
    const auto settings = RoutingDnsSettings::fromJson(parseJson(text));
    // The comparison is on text, so it also fixes the order of the keys and the fact that flags
    // with default values are still written.
    EXPECT_EQ(compact(settings.toJson()),
              R"({"proxyResolvers":[{"address":"tcp://8.8.8.8"}],"directResolvers":[{"address":"tcp://8.8.8.8"}],)"
              R"("disableCache":false,"sameExitOnly":false,"nonAddressPolicy":"proxy"})")
        << text;
  }
  // An empty list stays empty in the record; only the forms that leave it use the default.
  EXPECT_TRUE(RoutingDnsSettings::fromJson(parseJson(R"({"proxyResolvers":[]})")).proxyResolvers.empty());
  // Addresses are kept as entered and trimmed on the way out.
  const auto kept = RoutingDnsSettings::fromJson(parseJson(R"({"proxyResolvers":[{"address":" 1.1.1.1 "}]})"));
  EXPECT_EQ(kept.proxyResolvers.front().address, " 1.1.1.1 ");
  EXPECT_EQ(compact(kept.toJson()["proxyResolvers"]), R"([{"address":"1.1.1.1"}])");
}

// Refusal happens while reading, before validate is called. The policy is matched with its exact
// case: "empty" reads, "Empty" throws.
TEST(RoutingDnsSettingsTest, ReadingRefusesBadValues) {
  EXPECT_EQ(failure([] { RoutingDnsSettings::fromJson(parseJson(R"({"nonAddressPolicy":"Empty"})")); }),
            "Unsupported non-address DNS policy");
  EXPECT_EQ(RoutingDnsSettings::fromJson(parseJson(R"({"nonAddressPolicy":"empty"})")).nonAddressPolicy,
            NonAddressDnsPolicy::empty);
  EXPECT_EQ(RoutingDnsSettings::fromJson(parseJson(R"({"nonAddressPolicy":"direct"})")).nonAddressPolicy,
            NonAddressDnsPolicy::direct);
  // Wrong shapes throw instead of falling back to a default: a number as address, a bare string
  // where an object is needed, a number for a flag and an object for a list.
  for (const char* text : {R"({"proxyResolvers":[{"address":1}]})", R"({"directResolvers":["8.8.8.8"]})",
                           R"({"disableCache":1})", R"({"proxyResolvers":{}})"}) {
    EXPECT_THROW(RoutingDnsSettings::fromJson(parseJson(text)), FormatError) << text;
  }
}

// A resolver must be reached through the tunnel, so loopback hosts, "+local" schemes and the
// fakedns marker are refused.
TEST(RoutingDnsSettingsTest, ResolverValidation) {
  struct Case {
    const char* address;
    // Empty means that validate must accept the address.
    const char* message;
  } cases[] = {
      {"127.0.0.1", "Ordinary DNS resolvers must use routed remote addresses"},
      {"tcp://127.0.0.1:53", "Ordinary DNS resolvers must use routed remote addresses"},
      {"udp://localhost", "Ordinary DNS resolvers must use routed remote addresses"},
      {"tcp+local://8.8.8.8", "Ordinary DNS resolvers must use routed remote addresses"},
      {"LOCALHOST", "Ordinary DNS resolvers must use routed remote addresses"},
      {" fakedns ", "Ordinary DNS resolvers must use routed remote addresses"},
      {"https://[::1]/dns-query", "Ordinary DNS resolvers must use routed remote addresses"},
      {"::1", "Ordinary DNS resolvers must use routed remote addresses"},
      {"", "DNS address is invalid"},
      {" \t", "DNS address is invalid"},
      {"tcp://192.168.1.1:53", ""},
      {"https://1.1.1.1/dns-query", ""},
      {"8.8.8.8", ""},
      {"localhost.example.com", ""},
  };
  for (const auto& c : cases) {
    // The lambda builds the resolver straight from the text, so the spaces around " fakedns "
    // reach validate untouched.
    EXPECT_EQ(failure([&] { RoutingDnsResolver{c.address}.validate(); }), c.message) << c.address;
  }
  RoutingDnsSettings settings;
  // The flag passed to validate decides whether the direct list is checked: the same localhost
  // entry passes with false and fails with true.
  settings.directResolvers = {{"localhost"}};
  EXPECT_EQ(failure([&] { settings.validate(false); }), "");
  EXPECT_NE(failure([&] { settings.validate(true); }), "");
  settings.proxyResolvers = {{"1.1.1.1"}, {"127.0.0.2"}};
  EXPECT_EQ(failure([&] { settings.validate(false); }), "Ordinary DNS resolvers must use routed remote addresses");
}

// The flag given to effectiveJson decides whether direct resolvers take part at all. With false
// the key is absent, not an empty list, so settings that differ only there give the same text.
TEST(RoutingDnsSettingsTest, EffectiveFormLeavesDirectOutWhenDisabled) {
  RoutingDnsSettings settings;
  // The emptied list still comes out as the default resolver, as in the toJson form.
  settings.proxyResolvers = {};
  EXPECT_EQ(compact(settings.effectiveJson(false)),
            R"({"proxyResolvers":[{"address":"tcp://8.8.8.8"}],"disableCache":false,"sameExitOnly":false,)"
            R"("nonAddressPolicy":"proxy"})");
  EXPECT_TRUE(settings.effectiveJson(true).contains("directResolvers"));
}

// The lists a, b and p with "z" become z, b and p: later direct resolvers, the proxy list and the
// flags must carry over.
TEST(RoutingDnsSettingsTest, WithDirectAddressReplacesOnlyTheFirstDirectResolver) {
  RoutingDnsSettings settings;
  settings.directResolvers = {{"a"}, {"b"}};
  settings.proxyResolvers = {{"p"}};
  // Set away from its default, so that a result built from fresh settings instead of from these
  // would be noticed.
  settings.disableCache = true;
  const auto changed = settings.withDirectAddress("z");
  EXPECT_EQ(changed.directResolvers, (std::vector<RoutingDnsResolver>{{"z"}, {"b"}}));
  EXPECT_EQ(changed.proxyResolvers, settings.proxyResolvers);
  EXPECT_TRUE(changed.disableCache);
}

// The round trip normalises. Spaces around an address are lost, and an empty direct list comes
// back as an explicit default entry, so the values read are not identical to those written.
TEST(RoutingDnsSettingsTest, StoredSectionRoundTrips) {
  RoutingDnsSettings settings;
  settings.proxyResolvers = {{" 1.1.1.1 "}, {"9.9.9.9"}};
  settings.directResolvers = {};
  settings.sameExitOnly = true;
  // Both resolver lists go into one servers array, and the tag on each entry tells which list it
  // came from. sameExitOnly is stored as disableFallbackIfMatch.
  const XrayDns stored = settings.toStoredXrayDns(true);
  EXPECT_EQ(compact(stored),
            R"({"servers":[{"address":"1.1.1.1","tag":"app-dns-proxy"},{"address":"9.9.9.9","tag":"app-dns-proxy"},)"
            R"({"address":"tcp://8.8.8.8","tag":"app-dns-direct"},{"address":"fakedns","tag":"app-dns-fake"}],)"
            R"("disableCache":false,"disableFallbackIfMatch":true})");
  // Reading sorts the servers back by tag. The fakedns entry is a marker and lands in neither
  // list. The stored text has no field for the non-address policy, so it reads as proxy.
  const auto read = RoutingDnsSettings::fromXrayDns(stored);
  EXPECT_EQ(read.proxyResolvers, (std::vector<RoutingDnsResolver>{{"1.1.1.1"}, {"9.9.9.9"}}));
  EXPECT_EQ(read.directResolvers, (std::vector<RoutingDnsResolver>{{"tcp://8.8.8.8"}}));
  EXPECT_TRUE(read.sameExitOnly);
  EXPECT_EQ(read.nonAddressPolicy, NonAddressDnsPolicy::proxy);
  // No section: the default resolvers (empty lists).
  const auto none = RoutingDnsSettings::fromXrayDns(std::nullopt);
  EXPECT_TRUE(none.proxyResolvers.empty() && none.directResolvers.empty());
}

// Each case breaks one rule of the stored section and expects both the message and the place of
// the fault.
TEST(RoutingDnsSettingsTest, StoredSectionDiagnostics) {
  struct Case {
    const char* dns;
    const char* message;
    // Path to the offending node. List positions are 64-bit integers counted from 0, so a bad tag
    // on the second server is dns, servers, 1, tag. A missing address or an extra field is
    // reported at the whole server entry, since no single expected field can be pointed to.
    JsonPath path;
  } cases[] = {
      {R"({})", "Custom DNS requires a nonempty servers array", {"dns", "servers"}},
      {R"({"servers":[]})", "Custom DNS requires a nonempty servers array", {"dns", "servers"}},
      {R"({"servers":[{"address":"1.1.1.1","tag":"app-dns-proxy"}],"disableFallback":true})",
       "Custom DNS uses the same-exit fallback option",
       {"dns", "disableFallback"}},
      {R"({"servers":[{"address":"fakedns","tag":"app-dns-fake"},{"address":"FakeDNS","tag":"app-dns-fake"}]})",
       "Custom DNS supports one FakeDNS marker",
       {"dns", "servers"}},
      {R"({"servers":[{"address":"1.1.1.1","tag":"app-dns-proxy"},{"address":"1.1.1.1","tag":"mine"}]})",
       "Unsupported Custom DNS server tag",
       {"dns", "servers", std::int64_t{1}, "tag"}},
      {R"({"servers":[{"address":"1.1.1.1"}]})",
       "Unsupported Custom DNS server tag",
       {"dns", "servers", std::int64_t{0}, "tag"}},
      {R"({"servers":[{"tag":"app-dns-proxy"}]})",
       "Custom DNS servers cannot contain runtime matching fields",
       {"dns", "servers", std::int64_t{0}}},
      {R"({"servers":[{"address":"1.1.1.1","tag":"app-dns-direct","domains":[]}]})",
       "Custom DNS servers cannot contain runtime matching fields",
       {"dns", "servers", std::int64_t{0}}},
      {R"({"servers":[{"address":"1.1.1.1","tag":"app-dns-fake"}]})",
       "Custom FakeDNS marker must contain only tag and address",
       {"dns", "servers", std::int64_t{0}}},
      {R"({"servers":[{"address":"FAKEDNS","tag":"app-dns-proxy"}]})",
       "FakeDNS requires the app-dns-fake tag",
       {"dns", "servers", std::int64_t{0}, "address"}},
  };
  for (const auto& c : cases) {
    // Parsing stands outside the try, so these sections must be readable as Xray DNS. What is
    // refused is their use as custom DNS settings.
    const XrayDns dns = XrayDns::fromJson(parseJson(c.dns));
    try {
      RoutingDnsSettings::fromXrayDns(dns);
      // Reached when nothing was thrown. Without it a section accepted by mistake would pass the
      // test unnoticed.
      ADD_FAILURE() << c.dns;
    } catch (const JsonDiagnostic& diagnostic) {
      EXPECT_EQ(diagnostic.message(), c.message) << c.dns;
      // The path is checked as well, which is why this loop catches the diagnostic itself instead
      // of using failure, which gives a text to compare.
      EXPECT_EQ(diagnostic.path(), c.path) << c.dns;
    }
  }
}

// Initialisers list enabled, routeOnly and metadataOnly in that order. The first argument of
// toXraySniffing adds "fakedns" to the overrides.
TEST(RoutingSniffingSettingsTest, CompiledAndStoredForms) {
  const RoutingSniffingSettings defaults;
  // metadataOnly is left out of the Xray form while it is false, though toJson below writes it.
  EXPECT_EQ(compact(defaults.toXraySniffing(false)),
            R"({"enabled":true,"routeOnly":false,"destOverride":["http","tls","quic"]})");
  EXPECT_EQ(compact(RoutingSniffingSettings{true, true, true}.toXraySniffing(true)),
            R"({"enabled":true,"routeOnly":true,"destOverride":["http","tls","quic","fakedns"],"metadataOnly":true})");
  // With sniffing off, the compiled form shrinks to the enabled flag, so routeOnly and the fakedns
  // request leave no trace.
  const RoutingSniffingSettings off{false, true, false};
  EXPECT_EQ(compact(off.toXraySniffing(true)), R"({"enabled":false})");
  EXPECT_EQ(compact(off.effectiveJson(true)), R"({"enabled":false})");
  // The second argument keeps the other fields although sniffing is off, so that routeOnly is not
  // lost in the stored form.
  EXPECT_EQ(compact(off.toXraySniffing(false, true)),
            R"({"enabled":false,"routeOnly":true,"destOverride":["http","tls","quic"]})");
  EXPECT_EQ(compact(defaults.toJson()), R"({"enabled":true,"routeOnly":false,"metadataOnly":false})");
  // A record that names only enabled reads the other two flags as false.
  const RoutingSniffingSettings readOff{false, false, false};
  EXPECT_EQ(RoutingSniffingSettings::fromJson(parseJson(R"({"enabled":false})")), readOff);
}

// A stored destOverride must hold http, tls and quic once each, in any order, with fakedns as a
// permitted extra. A missing list is accepted too.
TEST(RoutingSniffingSettingsTest, StoredPlaceholderOverrides) {
  struct Case {
    const char* sniffing;
    bool accepted;
  } cases[] = {
      {R"({"destOverride":["http","tls"]})", false},
      {R"({"destOverride":["http","tls","quic","quic"]})", false},
      {R"({"destOverride":["http","tls","quic","bittorrent"]})", false},
      {R"({"destOverride":["quic","tls","http","fakedns"]})", true},
      {R"({"enabled":false,"routeOnly":true})", true},
  };
  for (const auto& c : cases) {
    const auto sniffing = XrayInboundSniffing::fromJson(parseJson(c.sniffing));
    if (c.accepted) {
      EXPECT_NO_THROW(RoutingSniffingSettings::fromXraySniffing(sniffing)) << c.sniffing;
      // Accepted cases must not fall through to the part below, where the absence of an exception
      // counts as a failure.
      continue;
    }
    try {
      RoutingSniffingSettings::fromXraySniffing(sniffing);
      ADD_FAILURE() << c.sniffing;
    } catch (const JsonDiagnostic& diagnostic) {
      EXPECT_EQ(diagnostic.message(), "Custom sniffing uses App-managed HTTP/TLS/QUIC overrides");
      // The function receives just the sniffing record, yet the path it reports is the full one,
      // through the first inbound.
      EXPECT_EQ(diagnostic.path(), (JsonPath{"inbounds", std::int64_t{0}, "sniffing", "destOverride"}));
    }
  }
  const auto stored =
      XrayInboundSniffing::fromJson(parseJson(R"({"enabled":false,"routeOnly":true,"metadataOnly":true})"));
  // Flags that are hidden in the compiled form when sniffing is off are still read back from a
  // stored record.
  EXPECT_EQ(RoutingSniffingSettings::fromXraySniffing(stored), (RoutingSniffingSettings{false, true, true}));
  EXPECT_EQ(RoutingSniffingSettings::fromXraySniffing(std::nullopt), RoutingSniffingSettings{});
}

// A duration is an optional plus sign followed by numbers, each with its own unit, and the parts
// are added: "1h1m1s" is 3600 + 60 + 1 = 3661 seconds, or 3661e9 ns. A fraction may lack digits on
// one side of the point but not on both, and spaces, a minus sign and a capital S are refused.
TEST(RoutingSelectionSettingsTest, DurationGrammar) {
  struct Case {
    const char* text;
    // No value means that the text is refused. The microsecond unit has three accepted spellings:
    // "us" and the UTF-8 forms of the micro sign and of the Greek letter mu.
    std::optional<double> nanoseconds;
  } cases[] = {
      {"10s", 10e9},    {"1m30s", 90e9}, {"1.5h", 5400e9},    {"+10s", 10e9},      {".5m", 30e9}, {"5.s", 5e9},
      {"300ms", 300e6}, {"2us", 2e3},    {"2\xC2\xB5s", 2e3}, {"2\xCE\xBCs", 2e3}, {"7ns", 7},    {"1h1m1s", 3661e9},
      {"10", {}},       {"10 s", {}},    {"-10s", {}},        {"10S", {}},         {"", {}},      {"+", {}},
      {"s", {}},        {".s", {}},      {"++10s", {}},       {" 10s", {}},        {"10s ", {}},  {"1d", {}},
  };
  for (const auto& c : cases) {
    // Exact comparison of doubles works here because each expected value is a whole number small
    // enough for a double to hold exactly.
    EXPECT_EQ(RoutingSelectionSettings::durationNanoseconds(c.text), c.nanoseconds) << c.text;
  }
  // 400 nines are about 1e400, beyond the double limit of about 1.8e308, so the result must be no
  // value rather than infinity.
  EXPECT_EQ(RoutingSelectionSettings::durationNanoseconds(std::string(400, '9') + "h"), std::nullopt);
}

// Probe settings matter just to leastPing: roundRobin passes with an empty URL and the interval
// "bogus". Strategy names are matched with exact case.
TEST(RoutingSelectionSettingsTest, Validation) {
  struct Case {
    // The lower bound is inclusive: 9s fails, 10s passes and 0.5m counts as 30s. "10" fails for
    // lack of a unit, and 9999999999h fails although it is far above the minimum. The URL may have
    // outer spaces and a capital scheme, but needs http or https and a host.
    RoutingSelectionSettings settings;
    const char* message;
  } cases[] = {
      {{"roundRobin", "", "bogus", true}, ""},
      {{"random", kDefaultProbeUrl, "60s", true}, "Unsupported proxy selection strategy"},
      {{"LeastPing", kDefaultProbeUrl, "60s", true}, "Unsupported proxy selection strategy"},
      {{"leastPing", kDefaultProbeUrl, "9s", true}, "Probe interval must be a finite duration of at least 10s"},
      {{"leastPing", kDefaultProbeUrl, "10s", true}, ""},
      {{"leastPing", kDefaultProbeUrl, "0.5m", true}, ""},
      {{"leastPing", kDefaultProbeUrl, "1h", true}, ""},
      {{"leastPing", kDefaultProbeUrl, "9999999999h", true},
       "Probe interval must be a finite duration of at least 10s"},
      {{"leastPing", kDefaultProbeUrl, "10", true}, "Probe interval must be a finite duration of at least 10s"},
      {{"leastPing", " HTTP://example.com/x ", "60s", true}, ""},
      {{"leastPing", "ftp://example.com", "60s", true}, "Probe URL must be an HTTP(S) URL"},
      {{"leastPing", "https://", "60s", true}, "Probe URL must be an HTTP(S) URL"},
      {{"leastPing", "example.com/generate_204", "60s", true}, "Probe URL must be an HTTP(S) URL"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failure([&] { c.settings.validate(); }), c.message)
        << c.settings.type << " " << c.settings.probeURL << " " << c.settings.probeInterval;
  }
  EXPECT_TRUE(PingUrl::isValidCustomUrl("https://cp.cloudflare.com/"));
  // A space inside the host is refused, unlike the outer spaces that validate accepts.
  EXPECT_FALSE(PingUrl::isValidCustomUrl("http://exa mple.com"));
  EXPECT_FALSE(PingUrl::isValidCustomUrl(""));
}

// The effective form holds what influences the running connection, so unused probe settings must
// not show up in it.
TEST(RoutingSelectionSettingsTest, EffectiveForm) {
  const RoutingSelectionSettings roundRobin{"roundRobin", "https://a.example/x", "15s", false};
  EXPECT_EQ(compact(roundRobin.effectiveJson()), R"({"type":"roundRobin"})");
  const RoutingSelectionSettings leastPing{"leastPing", " https://a.example/x ", "1m", false};
  // With a count of 1 there is nothing to choose between, and leastPing turns into roundRobin.
  // From 2 on it stays.
  EXPECT_EQ(compact(leastPing.effectiveJson(1)), R"({"type":"roundRobin"})");
  // Compared as JSON values, so the way the number is printed does not matter. "1m" becomes 60 ×
  // 1e9 ns.
  EXPECT_EQ(
      leastPing.effectiveJson(2),
      parseJson(R"({"type":"leastPing","probeURL":"https://a.example/x","probeIntervalNanoseconds":60000000000.0,)"
                R"("enableConcurrency":false})"));
  // effectiveJson does not validate: an interval that cannot be parsed becomes null instead of
  // throwing.
  const RoutingSelectionSettings unparsable{"leastPing", "x", "soon", true};
  EXPECT_TRUE(unparsable.effectiveJson(3)["probeIntervalNanoseconds"].is_null());
}

// compile turns the settings and a list of outbound tags into a balancer and the observatory that
// measures for it.
TEST(RoutingSelectionSettingsTest, BalancerCompilation) {
  const RoutingSelectionSettings leastPing{"leastPing", " https://probe.example/204 ", "30s", true};
  // One tag means no measuring: the strategy drops to roundRobin and the observatory gets an empty
  // subject list.
  const auto single = leastPing.compile({"entry-1"}, std::string("entry-1"));
  EXPECT_FALSE(single.leastPing);
  EXPECT_EQ(compact(single.balancer),
            R"({"tag":"proxy","selector":["entry-1"],"strategy":{"type":"roundRobin"},"fallbackTag":"entry-1"})");
  EXPECT_EQ(compact(single.observatory), R"({"subjectSelector":[]})");
  // Without a preferred fallback the balancer falls back to "direct".
  EXPECT_EQ(leastPing.compile({"entry-1"}).balancer.fallbackTag, "direct");

  // The preferred fallback "other" is not among the tags, so the first tag, "a", takes its place.
  const auto pair = leastPing.compile({"a", "b"}, std::string("other"));
  EXPECT_TRUE(pair.leastPing);
  EXPECT_EQ(compact(pair.balancer),
            R"({"tag":"proxy","selector":["a","b"],"strategy":{"type":"leastPing"},"fallbackTag":"a"})");
  // The interval stays in its text form here, unlike the nanoseconds of the effective form.
  EXPECT_EQ(compact(pair.observatory),
            R"({"subjectSelector":["a","b"],"probeURL":"https://probe.example/204","probeInterval":"30s",)"
            R"("enableConcurrency":true})");
  EXPECT_EQ(RoutingSelectionSettings{}.compile({"a", "b"}).balancer.strategy->type, "roundRobin");
}

// Storage is split in two: the routing section keeps the strategy, the observatory the probe
// fields. Both are needed to read the settings back.
TEST(RoutingSelectionSettingsTest, StoredForms) {
  const RoutingSelectionSettings settings{"leastPing", " https://p.example/ ", "20s", false};
  EXPECT_EQ(compact(settings.toStoredRouting()), R"({"balancers":[{"tag":"proxy","strategy":{"type":"leastPing"}}]})");
  EXPECT_EQ(compact(settings.toStoredObservatory()),
            R"({"probeURL":"https://p.example/","probeInterval":"20s","enableConcurrency":false})");
  // The URL was trimmed when stored, so the result equals the trimmed settings, not the original
  // ones.
  EXPECT_EQ(RoutingSelectionSettings::fromXray(settings.toStoredObservatory(), settings.toStoredRouting()),
            (RoutingSelectionSettings{"leastPing", "https://p.example/", "20s", false}));
  EXPECT_EQ(RoutingSelectionSettings::fromXray(std::nullopt, std::nullopt), RoutingSelectionSettings{});
  // Only the balancer tagged "proxy" counts. It has no strategy here, so the default applies, and
  // leastPing on the other balancer must not leak in.
  const auto otherBalancers = XrayRouting::fromJson(
      parseJson(R"({"balancers":[{"tag":"other","strategy":{"type":"leastPing"}},{"tag":"proxy"}]})"));
  EXPECT_EQ(RoutingSelectionSettings::fromXray(std::nullopt, otherBalancers).type, "roundRobin");
  // Absent fields take their defaults, and the URL is trimmed by the time it is written.
  EXPECT_EQ(compact(RoutingSelectionSettings::fromJson(parseJson(R"({"probeURL":" https://x.example/ "})")).toJson()),
            R"({"type":"roundRobin","probeURL":"https://x.example/","probeInterval":"60s","enableConcurrency":true})");
}

}  // namespace
}  // namespace tovik
