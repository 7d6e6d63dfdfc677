// The manual groups overview over a real servers holder (real database, the coordinator with its
// native side standing in, the group service behind the holder): its buttons and rows as the user
// meets them, what each one does through the holder, a group's "More actions" disabled while an
// action of the group waits, the empty section, and the page in every look.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>
#include <deque>

#include "core/async/completion.h"
#include "core/db/manual_server_group_dao.h"
#include "core/preferences/preference_store.h"
#include "pages/servers/browser/server_manual_groups_page.h"
#include "pages/servers/servers_controller.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/rows/settings_rows.h"
#include "platform/posix/secret/aes_gcm_secret_protector.h"
#include "service/servers/groups/manual_server_group_service.h"
#include "support/coordinator/fake_native_coordinator.h"
#include "support/recording_page_ui.h"
#include "support/screenshots.h"
#include "support/settle.h"
#include "support/wait_until.h"

namespace tovik::test {
namespace {

class ServerManualGroupsPageTest : public FakeNativeCoordinatorTest {
 protected:
  void SetUp() override {
    FakeNativeCoordinatorTest::SetUp();
    prefs_ = std::make_unique<PreferencesKey>(
        std::make_shared<PreferenceStore>(dir_.file(QStringLiteral("preferences.json"))),
        std::make_shared<AesGcmSecretProtector>([] { return QByteArray(32, 'k'); }));
    coordinator_ = make();
  }
  void TearDown() override {
    if (gate_) gate_->set();
    for (int i = 0; i < 10; ++i) settle();
    window_.reset();
    for (auto& c : controllers_) {
      if (c->isPageActive()) run(c->close());
    }
    controllers_.clear();
    coordinator_.reset();
    for (int i = 0; i < 10; ++i) {
      settle();
      QThread::msleep(5);
    }
    FakeNativeCoordinatorTest::TearDown();
  }

  // The holder the page borrows, answering its dialogs from the script.
  ServersController& controller(RecordingPageUi& ui, std::size_t servers) {
    ServersServices services;
    services.dialogs.askManualGroupName = [this](std::optional<QString>) -> QCoro::Task<std::optional<QString>> {
      std::optional<QString> answer;
      if (!names_.empty()) {
        answer = names_.front();
        names_.pop_front();
      }
      co_return answer;
    };
    services.dialogs.askManualGroupAction = [this](QString name) -> QCoro::Task<std::optional<ManualGroupAction>> {
      actionAsks_.push_back(name);
      co_return action_;
    };
    services.dialogs.confirmDestructive = [this](DestructiveConfirmation) -> QCoro::Task<bool> {
      if (auto held = gate_) co_await held->wait();
      co_return false;
    };
    controllers_.push_back(
        std::make_unique<ServersController>(db(), *coordinator_, *prefs_, nullptr, ui, std::move(services)));
    ServersController& c = *controllers_.back();
    run(c.initialize());
    EXPECT_TRUE(waitUntil([&] { return c.state().servers().size() == servers; }));
    return c;
  }

  ServerManualGroupsPage& page(ServersController& c, int width) {
    window_ = std::make_unique<QWidget>();
    window_->resize(width, 800);
    auto* column = new QVBoxLayout(window_.get());
    column->setContentsMargins(0, 0, 0, 0);
    auto* made = new ServerManualGroupsPage(ServerManualGroupsParams{&c});
    column->addWidget(made);
    window_->show();
    settle();
    return *made;
  }

  std::int64_t group(const QString& name, std::vector<std::int64_t> members = {}) {
    ManualServerGroupService service(db());
    const std::int64_t id = run(service.create(name));
    if (!members.empty()) run(service.move(members, id));
    return id;
  }

  // The group rows of the section, top to bottom, as "name | count".
  QStringList rows(ServerManualGroupsPage& p) {
    QStringList out;
    std::vector<SettingRow*> shown;
    for (SettingRow* row : p.section()->findChildren<SettingRow*>()) {
      if (row->objectName().startsWith(QStringLiteral("manual-groups-row-")) && row->isVisibleTo(p.section()))
        shown.push_back(row);
    }
    std::sort(shown.begin(), shown.end(), [](SettingRow* a, SettingRow* b) { return a->y() < b->y(); });
    for (SettingRow* row : shown) {
      QStringList parts{row->titleLabel()->text()};
      for (QLabel* label : row->findChildren<QLabel*>()) {
        if (label != row->titleLabel() && label->text().contains(QStringLiteral("server"))) parts << label->text();
      }
      out << parts.join(QStringLiteral(" | "));
    }
    return out;
  }

  template <typename T>
  T* named(const QString& name) {
    T* found = nullptr;
    waitUntil([&] {
      found = window_->findChild<T*>(name);
      return found != nullptr;
    });
    return found;
  }
  // A row's widget in the section shown now (a redraw replaces the section; the old one goes
  // later).
  template <typename T>
  T* inSection(ServerManualGroupsPage& p, const QString& name) {
    T* found = nullptr;
    waitUntil([&] {
      found = p.section()->findChild<T*>(name);
      return found != nullptr;
    });
    return found;
  }

  std::unique_ptr<PreferencesKey> prefs_;
  std::unique_ptr<ConnectionCoordinator> coordinator_;
  // The pages' UIs outlive the holders: a choice still being applied when a test ends reports
  // to its UI while the fixture settles.
  RecordingPageUi& newUi(AppLocale locale = AppLocale{QStringLiteral("en"), {}, {}}) {
    uis_.push_back(std::make_unique<RecordingPageUi>(std::move(locale)));
    return *uis_.back();
  }
  std::vector<std::unique_ptr<RecordingPageUi>> uis_;
  std::vector<std::unique_ptr<ServersController>> controllers_;
  std::unique_ptr<QWidget> window_;
  std::deque<std::optional<QString>> names_;
  std::vector<QString> actionAsks_;
  std::optional<ManualGroupAction> action_;
  std::shared_ptr<Completion> gate_;
};

TEST_F(ServerManualGroupsPageTest, ListsTheManualGroupsUngroupedFirstAndActsThroughTheHolder) {
  const std::int64_t a = addServer("Office exit");
  const std::int64_t b = addServer("Backup exit");
  addServer("Home router");
  const std::int64_t sub = addSubscription(QStringLiteral("appManaged"));
  addServer("Frankfurt", sub);
  const std::int64_t work = group(QStringLiteral("Work"), {a, b});
  group(QStringLiteral("Empty"));
  RecordingPageUi& ui = newUi();
  ServersController& c = controller(ui, 4);
  ServerManualGroupsPage& p = page(c, 900);

  // The buttons, then the section: the ungrouped servers first, the groups in their order; the
  // subscription is not a manual group.
  EXPECT_EQ(named<QPushButton>(QStringLiteral("manual-groups-new"))->text(), "New group");
  EXPECT_EQ(named<QPushButton>(QStringLiteral("manual-groups-automatic"))->text(), "Automatic selection");
  EXPECT_EQ(named<QPushButton>(QStringLiteral("manual-groups-manual-additions"))->text(), "Manual additions");
  ASSERT_TRUE(waitUntil([&] { return rows(p).size() == 3; }));
  EXPECT_EQ(rows(p), (QStringList{"Ungrouped | 1 server", "Work | 2 servers", "Empty | 0 servers"}));
  const auto* ungroupedMore =
      p.section()->findChild<QToolButton*>(QStringLiteral("manual-groups-more-manual:ungrouped"));
  EXPECT_TRUE(!ungroupedMore || !ungroupedMore->isVisibleTo(p.section()))
      << "the ungrouped servers have no group actions";
  auto* more = inSection<QToolButton>(p, QStringLiteral("manual-groups-more-") + manualGroupKey(work));
  ASSERT_NE(more, nullptr);
  // The group's name is the user's: one run in its own direction inside the tip.
  EXPECT_EQ(withoutDirectionMarks(more->toolTip()),
            QStringLiteral("More actions: ") + isolatedRun(QStringLiteral("Work")));
  EXPECT_FALSE(more->icon().isNull()) << "the kit's \"more\" glyph, not a text character";

  // "New group" asks for a name and stores the group; the page shows it.
  names_.push_back(QStringLiteral("Travel"));
  QTest::mouseClick(named<QPushButton>(QStringLiteral("manual-groups-new")), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return rows(p).contains(QStringLiteral("Travel | 0 servers")); }));

  // "More actions" asks what to do with the group.
  QTest::mouseClick(inSection<QToolButton>(p, QStringLiteral("manual-groups-more-") + manualGroupKey(work)),
                    Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return actionAsks_.size() == 1; }));
  EXPECT_EQ(actionAsks_.front(), "Work");

  // The two selections.
  QTest::mouseClick(named<QPushButton>(QStringLiteral("manual-groups-manual-additions")), Qt::LeftButton);
  ASSERT_TRUE(
      waitUntil([&] { return run(coordinator_->configuration()).connection.selection == ServerSelection::source(0); }));
  // A press while the last choice is still being applied is ignored: the next one waits for it.
  ASSERT_TRUE(waitUntil([&] { return !c.busy(); }));
  QTest::mouseClick(named<QPushButton>(QStringLiteral("manual-groups-automatic")), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return run(coordinator_->configuration()).connection.selection == ServerSelection{}; }))
      << ui.toasts().join(QStringLiteral(" | ")).toStdString();

  // A tap on a row opens the group: beside the list on a wide window, as its own page on a
  // narrow one.
  QTest::mouseClick(inSection<SettingRow>(p, QStringLiteral("manual-groups-row-") + manualGroupKey(work)),
                    Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return c.state().activeServerGroupId == manualGroupKey(work); }));
  EXPECT_TRUE(ui.pushes.empty());
  window_->resize(480, 800);
  settle();
  QTest::mouseClick(inSection<SettingRow>(p, QStringLiteral("manual-groups-row-") + kUngroupedGroupId), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !ui.pushes.empty(); }));
  const ServerGroupParams* params = ui.pushes.back().second.get<ServerGroupParams>();
  ASSERT_NE(params, nullptr);
  EXPECT_EQ(params->groupId, kUngroupedGroupId);
}

// While an action of a group waits (its confirmation is open), that group's "More actions" is
// disabled and the other group's is not.
TEST_F(ServerManualGroupsPageTest, AGroupsMoreActionsIsDisabledWhileItsActionWaits) {
  const std::int64_t a = addServer("Office exit");
  const std::int64_t b = addServer("Backup exit");
  const std::int64_t work = group(QStringLiteral("Work"), {a});
  const std::int64_t home = group(QStringLiteral("Home"), {b});
  RecordingPageUi& ui = newUi();
  ServersController& c = controller(ui, 2);
  ServerManualGroupsPage& p = page(c, 900);
  gate_ = std::make_shared<Completion>();
  action_ = ManualGroupAction::dissolve;
  const auto more = [&](std::int64_t id) {
    return p.section()->findChild<QToolButton*>(QStringLiteral("manual-groups-more-") + manualGroupKey(id));
  };
  ASSERT_TRUE(waitUntil([&] { return more(work) != nullptr; }));
  QTest::mouseClick(more(work), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return more(work) && !more(work)->isEnabled(); }));
  ASSERT_NE(more(home), nullptr);
  EXPECT_TRUE(more(home)->isEnabled());
  gate_->set();
  ASSERT_TRUE(waitUntil([&] { return more(work) && more(work)->isEnabled(); }));
}

// Without manual groups or servers added by hand the section only says how to fill it; the side
// margins are 16 px on a narrow window and 28 px on a wide one.
TEST_F(ServerManualGroupsPageTest, WithoutGroupsTheSectionSaysHowToFillOne) {
  addServer("Frankfurt", addSubscription(QStringLiteral("appManaged")));
  RecordingPageUi& ui = newUi();
  ServersController& c = controller(ui, 1);
  ServerManualGroupsPage& p = page(c, 480);
  auto* empty = named<QLabel>(QStringLiteral("manual-groups-empty"));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->text(), "Add a server or move one into this group.");
  EXPECT_TRUE(rows(p).isEmpty());
  const auto margin = [&] { return p.section()->mapTo(&p, QPoint(0, 0)).x(); };
  EXPECT_EQ(margin(), 16);
  window_->resize(900, 800);
  settle();
  EXPECT_EQ(margin(), 28);
}

TEST_F(ServerManualGroupsPageTest, DrawsInEveryLook) {
  const std::int64_t a = addServer("Office exit");
  const std::int64_t b = addServer("Backup exit");
  addServer("Home router");
  group(QStringLiteral("Work"), {a, b});
  group(QStringLiteral("Travel"));
  const QStringList blank = shootScreen(QStringLiteral("server_manual_groups"), [&](QWidget& window) {
    const bool persian = QApplication::layoutDirection() == Qt::RightToLeft;
    ServersController& c =
        controller(newUi(AppLocale{persian ? QStringLiteral("fa") : QStringLiteral("en"), {}, {}}), 3);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new ServerManualGroupsPage(ServerManualGroupsParams{&c}));
  });
  EXPECT_TRUE(blank.isEmpty()) << blank.join(", ").toStdString();
}

}  // namespace
}  // namespace tovik::test
