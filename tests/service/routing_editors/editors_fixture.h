/*
 * Gives the editor tests a stored server, a coordinator and short ways to write and read the
 * database. Set-up stores the server first and then makes the coordinator. A test stores a
 * configuration, calls connect if it needs a running tunnel, and then saves through an editor. The
 * helpers write straight to the tables, so a test can change what is stored without the
 * coordinator or an editor taking part.
 */
#pragma once

// The editors over a real coordinator (a temporary database, the engine's real preparation and a
// core that starts and stops at once), with helpers for stored configurations and routes.

#include <gtest/gtest.h>

#include <QSet>
#include <memory>
#include <string>

#include "core/errors/errors.h"
#include "support/coordinator/fake_native_coordinator.h"
#include "service/connect/routing/custom/routing_profile_state.h"
#include "service/connect/routing/custom/routing_profile_state_db.h"
#include "service/connect/runtime/connection_host_exception.h"

namespace tovik::test {

class EditorsTest : public FakeNativeCoordinatorTest {
 protected:
  void SetUp() override {
    FakeNativeCoordinatorTest::SetUp();
    serverId = storeServerForAllTraffic();
    coordinator = make();
  }

  // Replaces the whole stored configuration, so callers start from stored() and change single
  // members to keep the rest.
  void store(const ConnectionConfiguration& config) {
    run(ConnectionConfigDao(db()).commit(QString::fromStdString(config.encode())));
  }
  ConnectionConfiguration stored() {
    return ConnectionConfiguration::fromJson(
        parseJson(run(ConnectionConfigDao(db()).read()).configurationJson.toStdString()));
  }
  // The raw text lets a test show that a refused save left the configuration exactly as it was.
  std::string storedText() { return run(ConnectionConfigDao(db()).read()).configurationJson.toStdString(); }

  std::shared_ptr<ConnectionPreparation> preparation(const FilesTurn& turn) {
    return std::make_shared<ConnectionPreparation>(db(), turn, prepDeps());
  }

  // Connects with the stored configuration and forgets the counts of that start.
  void connect() {
    run(coordinator->connect());
    // A failed ASSERT returns from this helper alone. The calling test goes on, with the counters
    // not reset.
    ASSERT_EQ(coordinator->view().phase, ConnectionPhase::connected);
    starts = 0;
    stops = 0;
  }

 public:
  // Public and static, so plain TEST cases can build routes without a fixture object or a
  // database.
  static std::shared_ptr<const RoutingConfiguration> basic(const std::string& name,
                                                           std::vector<RoutingRuleState> rules = {}) {
    RoutingProfileState::Fields fields;
    fields.name = name;
    fields.rules = std::move(rules);
    return std::make_shared<RoutingProfileState>(fields);
  }
  static RoutingRuleState rule(const std::string& tag, RoutingRuleAction action,
                               std::vector<std::string> domain = {"example.com"}) {
    RoutingRuleState r;
    r.ruleTag = tag;
    r.domain = std::move(domain);
    r.action = action;
    return r;
  }

 protected:
  std::int64_t addRoute(const RoutingConfiguration& profile) {
    return run(RoutingProfileDao(db()).insertRow(RoutingProfileStateDb::insertCompanion(profile)));
  }
  // Throws std::bad_optional_access when the id has no row.
  RoutingProfileData routeRow(std::int64_t id) { return run(RoutingProfileDao(db()).searchRow(id)).value(); }

  std::int64_t serverId = 0;
  std::unique_ptr<ConnectionCoordinator> coordinator;
};

}  // namespace tovik::test
