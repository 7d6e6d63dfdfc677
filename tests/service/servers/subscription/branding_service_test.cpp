// The branding service over a real database: which subscription brands the application for
// each selection, a running provider profile, and the user's appearance switch.
#include <gtest/gtest.h>

#include "core/db/connection_config_dao.h"
#include "service/connect/connection_configuration.h"
#include "service/connect/view/connection_view.h"
#include "service/servers/subscription/branding_service.h"
#include "subscription_db_support.h"

namespace tovik::test {
namespace {

const QString kProfile = QStringLiteral("{\"buttonColor\":\"#00FF7FFF\"}");

class BrandingServiceTest : public SubscriptionDbTest {
 protected:
  void brand(std::int64_t id, std::optional<QString> profile, std::optional<QByteArray> logo = std::nullopt,
             bool enabled = true) {
    SubscriptionDao dao(db());
    SubscriptionData row = *run(dao.searchRow(id));
    row.colorProfile = std::move(profile);
    row.profileLogoData = std::move(logo);
    row.appearanceEnabled = enabled;
    run(dao.updateRow(row));
  }
  void select(const ServerSelection& selection) {
    ConnectionSettings settings;
    settings.selection = selection;
    Json configuration = Json::object();
    configuration["connection"] = settings.toJson();
    ConnectionConfigDao dao(db());
    run(dao.commit(QString::fromStdString(writeJsonCompact(configuration))));
  }
  // Waits for the service to show this subscription (none: no branding).
  bool shows(BrandingService& service, std::optional<std::int64_t> id) {
    return settle([&] { return service.brandState().subscriptionId == id; });
  }
};

TEST_F(BrandingServiceTest, ChoosesBySelectionThenByTheOnlyBrandedSubscription) {
  const auto a = addSubscription(QStringLiteral("A"), QStringLiteral("https://a.example/"));
  const auto b = addSubscription(QStringLiteral("B"), QStringLiteral("https://b.example/"));
  const auto serverOfB = addServer(QStringLiteral("b1"), b);
  const auto manual = addServer(QStringLiteral("mine"), 0);
  brand(a, kProfile);

  BrandingService service(db());
  ASSERT_TRUE(shows(service, a));  // automatic selection, one branded subscription
  EXPECT_EQ(service.brandState().colorProfile, kProfile);
  EXPECT_FALSE(service.brandState().logo);

  const QByteArray logo("\x89PNGdata", 8);
  brand(b, std::nullopt, logo);
  EXPECT_TRUE(shows(service, std::nullopt));  // two branded: none

  select(ServerSelection::server(serverOfB));
  ASSERT_TRUE(shows(service, b));
  EXPECT_EQ(service.brandState().logo, logo);
  EXPECT_FALSE(service.brandState().colorProfile);

  select(ServerSelection::source(a));
  EXPECT_TRUE(shows(service, a));

  brand(b, std::nullopt);
  select(ServerSelection::server(manual));  // a manual server: no branding, though A alone is branded
  EXPECT_TRUE(shows(service, std::nullopt));

  // Turning appearance off removes the branding at the next change.
  select(ServerSelection::source(a));
  ASSERT_TRUE(shows(service, a));
  brand(a, kProfile, std::nullopt, false);
  EXPECT_TRUE(shows(service, std::nullopt));
}

TEST_F(BrandingServiceTest, RunningProviderProfileDecidesAlone) {
  std::vector<SubscriptionData> rows(2);
  rows[0].id = 1;
  rows[0].colorProfile = kProfile;
  rows[1].id = 2;
  const std::vector<CoreConfigData> servers;
  const auto selection = std::optional(ServerSelection::source(1));
  EXPECT_EQ(BrandingService::resolve(std::nullopt, selection, servers, rows)->id, 1);
  // A profile of the unbranded subscription 2 runs: nothing is shown, whatever the selection.
  EXPECT_FALSE(BrandingService::resolve(2, selection, servers, rows));
  EXPECT_EQ(BrandingService::resolve(1, ServerSelection::source(2), servers, rows)->id, 1);
  EXPECT_FALSE(BrandingService::resolve(1, selection, servers, std::nullopt));
  // A selected server that is not among the rows: the only branded subscription is shown.
  EXPECT_EQ(BrandingService::resolve(std::nullopt, ServerSelection::server(77), std::nullopt, rows)->id, 1);
}

}  // namespace
}  // namespace tovik::test
