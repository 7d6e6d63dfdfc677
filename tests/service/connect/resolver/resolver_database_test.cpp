// The resolver over the live query of active server rows of a real database.

#include <gtest/gtest.h>

#include <QByteArray>

#include "core/db/db_test_support.h"
#include "service/connect/resolver/connection_resolver.h"
#include "service/servers/outbound/outbound_rows.h"

namespace tovik {
namespace {

using test::run;

// Joins the resolver to the real query, so that the stored columns, the base64 data and the watch
// are tested together and not through hand-made rows.
class ResolverOverDatabase : public test::DbTest {
 protected:
  std::int64_t addServer(const std::string& tag, std::int64_t delay) {
    CoreConfigCompanion row = CoreConfigCompanion::insert(QString::fromStdString(tag), QStringLiteral("outbound"),
                                                          QStringLiteral("vless"), delay, 0);
    // Encodes the tag into the same base64 form that the resolver decodes, since the resolved name
    // is read from there.
    const QByteArray text = QByteArray::fromStdString(encodeSingleOutbound({{"protocol", "vless"}, {"tag", tag}}));
    row.data = std::optional<QString>(QString::fromLatin1(text.toBase64()));
    return run(CoreConfigDao(db()).insertRow(row));
  }
  ConnectionResolver resolver() {
    // Each resolver opens its own watch on the fixture's database, so it has to finish before the
    // fixture goes.
    return ConnectionResolver([this] { return ServerRowStream::ofWatch(CoreConfigDao(db()).watchServers()); });
  }
};

TEST_F(ResolverOverDatabase, ResolvesTheStoredServersAndEndsTheWatch) {
  addServer("slow", 300);
  const std::int64_t fast = addServer("fast", 20);
  // Default settings ask for one entry, so of the delays 300 and 20 just the faster row comes
  // back.
  const std::vector<ResolvedServer> servers = run(resolver().resolve(ConnectionSettings{}));
  ASSERT_EQ(servers.size(), 1u);
  EXPECT_EQ(servers[0].id(), fast);
  EXPECT_EQ(servers[0].name(), "fast");
}

TEST_F(ResolverOverDatabase, AFailedQueryEndsAsReadFailed) {
  addServer("one", 20);
  // The table goes after the insert and before the watch starts, so the query itself fails and not
  // the setup.
  exec(QStringLiteral("DROP TABLE core_config"));
  try {
    run(resolver().resolve(ConnectionSettings{}));
    ADD_FAILURE() << "resolved";
  } catch (const ConnectionResolutionException& e) {
    EXPECT_EQ(e.failure(), ConnectionResolutionFailure::readFailed);
  }
}

}  // namespace
}  // namespace tovik
