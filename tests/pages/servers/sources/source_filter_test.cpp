// Which subscriptions the sources view shows for a search text.

#include <gtest/gtest.h>

#include "pages/servers/sources/source_filter.h"

namespace tovik {
namespace {

// Runs matchingSources over two fixed subscriptions and compares the returned ids, order included,
// with the ids listed for each query.
SubscriptionData source(std::int64_t id, const char* name, const char* url) {
  SubscriptionData s;
  s.id = id;
  s.name = QString::fromUtf8(name);
  s.url = QString::fromUtf8(url);
  return s;
}

TEST(SourceFilter, MatchesTheNameABlankAndTheUrlIgnoringCase) {
  const std::vector<SubscriptionData> sources{source(1, "Alpha VPN", "https://alpha.example/sub?token=XyZ"),
                                              source(2, "Beta", "https://beta.example/feed")};
  struct Case {
    const char* query;
    std::vector<std::int64_t> shown;
  };
  const std::vector<Case> cases{
      {"", {1, 2}},
      {"   ", {1, 2}},
      {"token=xyz", {1}},
      {"  BETA.example/fe ", {2}},
      {"vpn https://alpha", {1}},  // the name, a blank, the URL
      {"example", {1, 2}},
      {"gamma", {}},
  };
  for (const Case& k : cases) {
    std::vector<std::int64_t> shown;
    for (const SubscriptionData& s : matchingSources(sources, QString::fromUtf8(k.query))) shown.push_back(s.id);
    // The comparison is of whole lists, so a subscription returned twice or out of order fails
    // too.
    EXPECT_EQ(shown, k.shown) << k.query;
  }
}

}  // namespace
}  // namespace tovik
