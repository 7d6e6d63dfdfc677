/*
 * Drives the setup wizard's controller, and in one test its view, through the setup service over a
 * temporary preference file and database. A test builds a service from fixed interfaces and an
 * optional region suggestion, hands it to a controller, and waits until the controller is no
 * longer busy before it reads state or sends the next action. Page pushes go to a callback that
 * records the path and returns answer_, so answer_ has to be set before chooseInterface is sent.
 */
#include <QPushButton>
#include <gtest/gtest.h>

#include "core/db/app_database.h"
#include "core/preferences/preference_store.h"
#include "core/preferences/preferences_key.h"
#include "l10n/lookup_app_localizations.h"
#include "pages/launch/setup/setup_controller.h"
#include "pages/launch/setup/setup_view.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace tovik {
namespace {

using test::runTask;

// The real service over a temporary store and database; only the outside world is replaced.
class SetupFlowTest : public ::testing::Test {
 protected:
  // The path comes from dir_, which exists by now because members are constructed before SetUp
  // runs.
  void SetUp() override { database_ = AppDatabase::createForFile(dir_.file(QStringLiteral("db.sqlite"))); }

  std::shared_ptr<SetupService> service(std::optional<std::string> suggestion,
                                        std::vector<OutboundInterfaceOption> interfaces = {{"eth0", {}, true}}) {
    SetupService::Dependencies deps;
    // Windows is one of the platforms where an interface must be chosen, so finishing depends on
    // that choice in the tests below.
    deps.platform = ConnectionPlatform::windows;
    // A raw pointer: the fixture keeps ownership, so a service must not be used after database_ is
    // gone.
    deps.database = database_.get();
    deps.prepareStorage = []() -> QCoro::Task<bool> { co_return false; };
    deps.installRoutingData = [](bool) -> QCoro::Task<void> { co_return; };
    deps.listInterfaces = [interfaces]() -> QCoro::Task<std::vector<OutboundInterfaceOption>> { co_return interfaces; };
    // CN and IR are the whole installed set here, which is why a suggestion of "DE" is dropped
    // below.
    deps.listRegionCodes = []() -> QCoro::Task<std::vector<std::string>> {
      co_return std::vector<std::string>{"CN", "IR"};
    };
    // The suggestion's request and parsing are covered by the service's own tests.
    struct Suggesting : SetupService {
      Suggesting(PreferencesKey& p, Dependencies d, std::optional<std::string> s)
          : SetupService(p, std::move(d)), suggestion(std::move(s)) {}
      // Answers the stored text exactly as given, with no change of case, so "cn" reaches the
      // caller in lower case.
      QCoro::Task<std::optional<std::string>> suggestRegion() override {
        std::optional<std::string> copy = suggestion;
        ++asked;
        co_return copy;
      }
      std::optional<std::string> suggestion;
      int asked = 0;
    };
    return std::make_shared<Suggesting>(preferences_, std::move(deps), std::move(suggestion));
  }

  std::unique_ptr<SetupController> controller(std::shared_ptr<SetupService> s, SetupController::Push push = {}) {
    if (!push) {
      // answer_ is read when the push happens, not when the controller is made, so a test can
      // change it between two actions. While it is empty, the push ends like a page closed without
      // a result.
      push = [this](QString path, RouteExtra) -> QCoro::Task<std::optional<QVariant>> {
        pushed_.push_back(path);
        std::optional<QVariant> answer = answer_;
        co_return answer;
      };
    }
    return std::make_unique<SetupController>(std::move(s), std::move(push));
  }

  // A timeout here returns from this helper only; the calling test runs on and its own
  // expectations then report the state they find.
  static void settle(SetupController& c) {
    ASSERT_TRUE(test::waitUntil([&] { return !c.state().busy; }));
  }

  // Declared first because preferences_ takes its file path from it, and destroyed last, after the
  // database and the preferences that use the directory.
  test::TempDir dir_;
  PreferencesKey preferences_{std::make_shared<PreferenceStore>(dir_.file(QStringLiteral("preferences.json")))};
  std::unique_ptr<AppDatabase> database_;
  std::vector<QString> pushed_;
  std::optional<QVariant> answer_;
};

// With both marks already stored, the controller reaches complete without an action. localReady is
// still false there, so the step alone does not tell whether the local part was prepared.
TEST_F(SetupFlowTest, AfterTheBootstrapTheWizardPassesStraightToComplete) {
  runTask(preferences_.savePrivacyAccepted());
  runTask(preferences_.saveFirstRun());
  auto c = controller(service(std::nullopt));
  settle(*c);
  EXPECT_EQ(c->state().step, SetupStep::complete);
  EXPECT_FALSE(c->state().localReady);
}

// Nothing is stored at the start, so the wizard opens on welcome. The last check reads the
// preferences instead of the controller, to prove that finishing was written down.
TEST_F(SetupFlowTest, WelcomeThenConfigurationThenComplete) {
  auto c = controller(service("cn"));
  settle(*c);
  EXPECT_EQ(c->state().step, SetupStep::welcome);
  c->handleAction(SetupAction::acceptPrivacy);
  settle(*c);
  EXPECT_EQ(c->state().step, SetupStep::configuration);
  EXPECT_TRUE(c->state().localReady);
  EXPECT_EQ(c->state().regions, std::nullopt);  // "cn" is upper-cased only by the real request
  answer_ = QVariant(QStringLiteral("eth0"));
  c->handleAction(SetupAction::chooseInterface);
  settle(*c);
  EXPECT_EQ(pushed_.back(), QStringLiteral("/setup/interface"));
  EXPECT_EQ(c->state().interfaceName, QStringLiteral("eth0"));
  c->handleAction(SetupAction::finish);
  settle(*c);
  EXPECT_EQ(c->state().step, SetupStep::complete);
  EXPECT_FALSE(runTask(preferences_.readFirstRun()));
}

// Accepted privacy makes each controller start on the configuration step. "IR" is in the listed
// codes and becomes a list of one; "DE" is not, and leaves regions unset just as no suggestion
// does.
TEST_F(SetupFlowTest, OnlyAnInstalledSuggestionIsPreselected) {
  runTask(preferences_.savePrivacyAccepted());
  struct Case {
    std::optional<std::string> suggestion;
    std::optional<QStringList> regions;
  };
  for (const Case& k :
       std::vector<Case>{{"IR", QStringList{"IR"}}, {"DE", std::nullopt}, {std::nullopt, std::nullopt}}) {
    // The preferences are shared by the cases and "IR" runs first, so the later ones also show
    // that a preselection does not carry over to the next controller.
    auto c = controller(service(k.suggestion));
    settle(*c);
    EXPECT_EQ(c->state().step, SetupStep::configuration);
    EXPECT_EQ(c->state().regions, k.regions) << k.suggestion.value_or("none");
  }
}

TEST_F(SetupFlowTest, GoToHomeWaitsForAnInterface) {
  runTask(preferences_.savePrivacyAccepted());
  auto c = controller(service(std::nullopt));
  SetupView view([&](SetupAction a) { c->handleAction(a); });
  // The view is not bound to the controller here, so the current state is rendered before each
  // look at the button. A missing button counts as not enabled.
  auto finishEnabled = [&] {
    view.render(c->state(), c->requiresInterface(), std::nullopt);
    auto* button = view.findChild<QPushButton*>(QStringLiteral("setup-finish"));
    return button && button->isEnabled();
  };
  settle(*c);
  EXPECT_TRUE(c->state().localReady);
  EXPECT_FALSE(finishEnabled());
  // Leaving the interface list without a result changes nothing.
  c->handleAction(SetupAction::chooseInterface);
  // answer_ is still empty at this point, so the push gave no interface name.
  settle(*c);
  EXPECT_FALSE(finishEnabled());
  answer_ = QVariant(QStringLiteral("eth0"));
  c->handleAction(SetupAction::chooseInterface);
  settle(*c);
  EXPECT_TRUE(finishEnabled());
}

TEST_F(SetupFlowTest, FailuresShowTheirTexts) {
  const auto l10n = lookupAppLocalizations(AppLocale{"en", {}, {}});
  runTask(preferences_.savePrivacyAccepted());
  auto c = controller(service(std::nullopt, {{"eth0", {}, true}}));
  settle(*c);
  // The interface vanished between choosing and finishing.
  answer_ = QVariant(QStringLiteral("gone0"));
  // The name is kept although the service lists only eth0; the failure is looked for after finish,
  // which leaves the wizard on the configuration step.
  c->handleAction(SetupAction::chooseInterface);
  settle(*c);
  c->handleAction(SetupAction::finish);
  settle(*c);
  ASSERT_TRUE(c->state().failure);
  EXPECT_EQ(c->state().failure->field(), "interface");
  EXPECT_EQ(SetupController::failureText(*l10n, *c->state().failure),
            QStringLiteral("Choose the interface used to access the network. Required on Windows / Linux only."));
  EXPECT_EQ(c->state().step, SetupStep::configuration);

  struct Case {
    SetupFailure failure;
    QString text;
  };
  // A permission failure has a fixed text and adds no detail, while this input failure puts its
  // own message on a second line under "failed".
  const std::vector<Case> cases = {
      {SetupFailure(FailureCategory::permission, "privacy", {}, "privacy"), QStringLiteral("Permission not granted")},
      {SetupFailure(FailureCategory::input, "region", "Select one region from the installed routing data.", "region"),
       QStringLiteral("failed\nSelect one region from the installed routing data.")},
  };
  for (const auto& k : cases) EXPECT_EQ(SetupController::failureText(*l10n, k.failure), k.text);

  // Back clears the failure and keeps the choices.
  c->handleAction(SetupAction::back);
  EXPECT_EQ(c->state().step, SetupStep::welcome);
  EXPECT_FALSE(c->state().failure);
  EXPECT_EQ(c->state().interfaceName, QStringLiteral("gone0"));
}

}  // namespace
}  // namespace tovik
