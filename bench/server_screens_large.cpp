// The screens that list servers, at 10,000 and 100,000 stored servers (60 % in one subscription,
// the rest added by hand), as a user works on them: the final-exit picker, a subscription's
// details page, the connect page's home list, the servers page and a group page. For each, over
// the real page and its real services on a temporary database (the coordinator without its
// native side), the UI thread's longest busy stretch and longest stall while it opens, scrolls,
// searches, takes a click and takes latency batches (five results written and published, as the
// latency test does), the mean of the UI thread's turns while it does (beside a plain frame of
// the same window in the same run, drawn at the display's pace and scrolled halfway for the
// scroll, and the ratio) and the thread's whole time for one action. The group page and the
// details page borrow the servers page's holder: that page is made and loaded before their open
// is timed, as the user has it open before opening them. The final-exit picker and the details page are
// opened through the window's router from their branch, which makes them inside the branch that shows them; so is
// the group page, from the servers branch.
//
// TOVIK_BENCH_SIZES (e.g. "1000,10000") chooses the sizes; TOVIK_BENCH_OPEN_LIMIT_S (default 120)
// is how long a page may take to open before its run is given up; TOVIK_BENCH_ACTIONS (e.g.
// "latency batch") runs only the actions named, to profile one of them; TOVIK_BENCH_TURNS prints
// each of an open's turns over 2 ms with the monotonic time it ended, to see which turn is the
// longest and find it in a profile recorded on the same clock.
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoroTask>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <vector>

#include "core/async/launch.h"
#include "core/db/app_database.h"
#include "core/db/core_config_dao.h"
#include "core/db/server_delay_dao.h"
#include "core/db/subscription_dao.h"
#include "core/preferences/preference_store.h"
#include "core/preferences/preferences_key.h"
#include "idle_coordinator.h"
#include "pages/connect/connect_page.h"
#include "pages/connect/home_server_list.h"
#include "pages/connect/routing/exit_picker/server_exit_picker_page.h"
#include "pages/connect/routing/exit_picker/server_exit_picker_routes.h"
#include "pages/connect/routing/shared/routing_choice_row.h"
#include "pages/servers/browser/browser_groups.h"
#include "pages/servers/browser/server_browser.h"
#include "pages/servers/browser/server_group_page.h"
#include "pages/servers/browser/server_group_view.h"
#include "pages/servers/browser/server_search_bar.h"
#include "pages/servers/browser/servers_page.h"
#include "pages/servers/details/server_details_routes.h"
#include "pages/servers/details/server_source_page.h"
#include "pages/servers/rows/lazy_server_list.h"
#include "pages/servers/rows/server_node_row.h"
#include "pages/servers/servers_controller.h"
#include "pages/main/app_navigation.h"
#include "pages/main/app_router.h"
#include "pages/routes/page_services.h"
#include "pages/shared/rows/settings_rows.h"
#include "pages/theme/app_fonts.h"
#include "pages/theme/app_theme.h"
#include "pages/theme/brand_palette.h"
#include "platform/posix/secret/aes_gcm_secret_protector.h"
#include "service/shared/event_bus/app_event_bus.h"
#include "ui_stalls.h"

namespace {

using namespace tovik;
using bench::ActionFigures;

// --- the stored servers -------------------------------------------------------------------

struct Profile {
  QTemporaryDir dir;
  std::unique_ptr<AppDatabase> db;
  std::unique_ptr<PreferencesKey> prefs;
  std::unique_ptr<AppEventBus> bus;
  std::unique_ptr<ConnectionCoordinator> coordinator;
  int count = 0;
  std::int64_t subscription = 0;

  explicit Profile(int servers) : count(servers) {
    db = AppDatabase::createForFile(dir.filePath(QStringLiteral("db.sqlite")));
    auto sub = SubscriptionCompanion::insert(QStringLiteral("Large subscription"), QStringLiteral("https://s"),
                                             QDateTime::currentDateTimeUtc());
    sub.mode = QStringLiteral("appManaged");
    subscription = QCoro::waitFor(SubscriptionDao(*db).insertRow(sub));
    const QString data = QString::fromLatin1(
        QByteArrayLiteral(
            R"({"outbounds":[{"protocol":"vless","tag":"s","settings":{"vnext":[{"address":"127.0.0.1","port":443,"users":[{"id":"u"}]}]}}]})")
            .toBase64());
    std::vector<CoreConfigCompanion> rows;
    rows.reserve(static_cast<std::size_t>(count));
    const int inSubscription = count * 6 / 10;
    for (int i = 0; i < count; ++i) {
      auto row =
          CoreConfigCompanion::insert(QStringLiteral("server %1").arg(i), QStringLiteral("outbound"),
                                      QStringLiteral("vless"), 100 + i % 900, i < inSubscription ? subscription : 0);
      row.data = std::optional<QString>(data);
      rows.push_back(std::move(row));
    }
    QCoro::waitFor(db->transaction([&rows](Transaction& tx) -> QCoro::Task<void> {
      co_await CoreConfigDao(tx).insertAssetRows(std::move(rows));
    }));
    prefs = std::make_unique<PreferencesKey>(
        std::make_shared<PreferenceStore>(dir.filePath(QStringLiteral("preferences.json"))),
        std::make_shared<AesGcmSecretProtector>([] { return QByteArray(32, 'k'); }));
    bus = std::make_unique<AppEventBus>(*prefs);
    coordinator = std::make_unique<ConnectionCoordinator>(*db, bench::idleCoordinator());
  }
};

std::map<int, std::unique_ptr<Profile>>& profiles() {
  static auto* made = new std::map<int, std::unique_ptr<Profile>>;
  return *made;
}

Profile& profile(int servers) {
  auto& all = profiles();
  if (!all.count(servers)) all[servers] = std::make_unique<Profile>(servers);
  return *all[servers];
}

// --- one screen as the runs drive it ------------------------------------------------------

// A page in its window, with what the runs need of it; made by a screen's `open`.
struct Screen {
  std::unique_ptr<QWidget> window;
  std::function<bool()> ready;               // loaded and showing the holder's current state
  std::function<QScrollBar*()> scrollBar;    // the list's
  std::function<void(const QString&)> type;  // a search text, as typed; none: no search here
  std::function<bool()> searched;            // the search's results are shown
  std::function<std::vector<QWidget*>()> rowsInSight;
  std::function<void(QWidget* row)> click;  // none: a click on a row
  std::function<bool()> clicked;            // the click's state is shown
  std::function<std::vector<std::int64_t>()> batchIds;
  std::function<const ServerCatalog&()> catalog;
  std::function<void()> close;
};

// Does the page wait for a list made off the UI thread? (Pages that draw at once have none.)
template <typename Page>
bool listCurrent(Page& page) {
  if constexpr (requires { page.listCurrent(); }) {
    return page.listCurrent();
  } else if constexpr (requires { page.nodesCurrent(); }) {
    return page.nodesCurrent();
  } else if constexpr (requires { page.current(); }) {
    return page.current();
  } else {
    return true;
  }
}

template <typename Row>
std::vector<QWidget*> rowsOf(QWidget& window) {
  std::vector<QWidget*> out;
  for (Row* row : window.findChildren<Row*>()) {
    if (!row->isVisible() || !row->isEnabled()) continue;
    const QRect shown(row->mapTo(&window, QPoint(0, 0)), row->size());
    if (window.rect().contains(shown)) out.push_back(row);
  }
  return out;
}

QScrollBar* longestScrollBar(QWidget& window) {
  QScrollBar* best = nullptr;
  for (QScrollArea* area : window.findChildren<QScrollArea*>()) {
    QScrollBar* bar = area->verticalScrollBar();
    if (area->isVisible() && (!best || bar->maximum() > best->maximum())) best = bar;
  }
  return best;
}

// The program's window, one for each size the screens are shown at: made, shown and drawn once
// before anything is timed, as a user opens these screens inside a window that already stands. A
// new top-level window for each open would time its first paint (a fresh backing store, its pages
// faulted in), which no open in the program pays.
QWidget& hostWindow(int width, int height) {
  // Kept to the end of the process: they would outlive the application object as statics.
  static auto* hosts = new std::map<std::pair<int, int>, std::unique_ptr<QWidget>>;
  std::unique_ptr<QWidget>& host = (*hosts)[{width, height}];
  if (!host) {
    host = std::make_unique<QWidget>();
    host->resize(width, height);
    auto* layout = new QVBoxLayout(host.get());
    layout->setContentsMargins(0, 0, 0, 0);
    host->show();
    host->repaint();
  }
  return *host;
}

// An empty holder inside the standing window of that size, for a page made inside it; the holder
// goes with the page when the screen is closed.
std::unique_ptr<QWidget> holderIn(int width, int height) {
  QWidget& host = hostWindow(width, height);
  auto window = std::make_unique<QWidget>(&host);
  auto* layout = new QVBoxLayout(window.get());
  layout->setContentsMargins(0, 0, 0, 0);
  host.layout()->addWidget(window.get());
  return window;
}

// The page in its own holder inside the standing window of that size.
std::unique_ptr<QWidget> windowOf(QWidget* page, int width, int height) {
  std::unique_ptr<QWidget> window = holderIn(width, height);
  window->layout()->addWidget(page);
  window->show();
  return window;
}

// The first n servers of the catalogue's list that pass `keep` (the manual servers' group comes
// first on the screens that show groups).
std::vector<std::int64_t> firstServers(const ServerCatalog& catalog, std::size_t n,
                                       const std::function<bool(const CoreConfigData&)>& keep) {
  std::vector<std::int64_t> ids;
  for (const CoreConfigData& row : catalog.servers()) {
    if (keep(row)) ids.push_back(row.id);
    if (ids.size() == n) break;
  }
  return ids;
}

// The servers holder that the details and group pages borrow, as the servers page would hold it,
// and the window's router for the screens it opens.
struct HolderPage {
  std::unique_ptr<QWidget> window;
  ServersPage* page = nullptr;
  // The router's view in its own holder, a branch shown: the page a screen opens is made by the
  // router inside the branch that shows it, as in the program. The router goes with its holder.
  std::unique_ptr<QWidget> routed;
  AppRouter* router = nullptr;
};

// Adds the window's router to `holder`, at the branch of `root` (its root a placeholder), drawn
// before anything is timed.
void addRouter(HolderPage& holder, const QString& root, int width) {
  holder.routed = holderIn(width, 800);
  holder.router = new AppRouter(holder.routed.get());
  holder.routed->layout()->addWidget(holder.router->view());
  holder.routed->show();
  holder.router->go(root);
  bench::idle(300);
}

// The connect branch shown, as the user has it before opening the final-exit picker.
std::shared_ptr<HolderPage> connectBranch(Profile&) {
  auto holder = std::make_shared<HolderPage>();
  addRouter(*holder, QStringLiteral("/connect"), 1000);
  return holder;
}

// Pushes a page as a screen of the branch does; the page the router shows then.
template <typename Page>
Page* pushed(AppRouter& router, AppPageDestination destination, RouteExtra extra) {
  QWidget* from = router.currentPage();
  launch(&router, QStringLiteral("Open"), [from, destination, extra = std::move(extra)]() mutable -> QCoro::Task<void> {
    co_await AppNavigation::pushScoped(from, destination, std::move(extra));
  });
  return qobject_cast<Page*>(router.currentPage());
}

Screen exitPicker(Profile& p, std::shared_ptr<HolderPage> holder) {
  Screen s;
  ServerExitPickerServices services;
  services.database = [&p]() -> AppDatabase& { return *p.db; };
  services.coordinator = [&p]() -> ConnectionCoordinator& { return *p.coordinator; };
  services.bus = [&p] { return p.bus.get(); };
  registerServerExitPickerRoutes(AppRouteList::instance(), services);
  auto* page = pushed<ServerExitPickerPage>(*holder->router, AppPageDestination::serverFinalExitPicker,
                                            ServerExitPickerParams{});
  s.window = std::move(holder->routed);
  const std::size_t n = static_cast<std::size_t>(p.count);
  // Every stored server here can be a final exit, so the snapshot's own count says all are in. The
  // controller's list of choosable servers would walk all of them at every poll and the run would
  // measure its own check.
  s.ready = [page, n] { return page->controller().state().catalog.servers().size() == n && listCurrent(*page); };
  s.scrollBar = [w = s.window.get()] { return longestScrollBar(*w); };
  // The picker follows what the user types (textEdited), not text set from code. Its field is
  // found when first typed into: the picker makes its card in the turn after its first frame.
  s.type = [w = s.window.get(), field = QPointer<QLineEdit>()](const QString& text) mutable {
    if (!field) field = w->findChild<QLineEdit*>(QStringLiteral("final-exit-search"));
    field->setText(text);
    emit field->textEdited(text);
  };
  s.searched = [page] { return listCurrent(*page); };
  s.rowsInSight = [w = s.window.get()] { return rowsOf<RoutingChoiceRow>(*w); };
  s.clicked = [page] { return listCurrent(*page); };
  s.catalog = [page]() -> const ServerCatalog& { return page->controller().state().catalog; };
  s.batchIds = [page] { return firstServers(page->controller().state().catalog, 5, ServerCatalog::isManual); };
  return s;
}

HolderPage serversPage(Profile& p, int width, bool shown) {
  ServersPageServices services;
  services.database = p.db.get();
  services.coordinator = p.coordinator.get();
  services.preferences = p.prefs.get();
  services.bus = p.bus.get();
  HolderPage holder;
  // Made inside its holder, as the program makes it inside its branch's root: a page moved to
  // another parent once built is styled again with everything in it, which no open in the
  // program pays.
  holder.window = holderIn(width, 800);
  holder.page = new ServersPage(services, holder.window.get());
  holder.window->layout()->addWidget(holder.page);
  if (shown) holder.window->show();
  return holder;
}

int openLimitMs();

// The servers page, loaded and then left for a page it opens (hidden under it), as a user has it
// before they open a group's page or a subscription's details: made before the open is timed, as
// opening those pages makes none of it.
std::shared_ptr<HolderPage> loadedHolder(Profile& p) {
  auto holder = std::make_shared<HolderPage>(serversPage(p, 1200, true));
  ServersController& c = holder->page->controller();
  const std::size_t n = static_cast<std::size_t>(p.count);
  bench::runUntil([&c, n] { return c.state().ready && c.state().servers().size() == n; }, openLimitMs());
  bench::idle(300);
  holder->window->hide();
  return holder;
}

// The loaded servers page with the servers branch shown, which a subscription's details open in.
std::shared_ptr<HolderPage> loadedHolderInServersBranch(Profile& p) {
  std::shared_ptr<HolderPage> holder = loadedHolder(p);
  addRouter(*holder, QStringLiteral("/servers"), 1000);
  return holder;
}

// The same with a window as narrow as a phone's, which a group page opens in.
std::shared_ptr<HolderPage> loadedHolderInNarrowServersBranch(Profile& p) {
  std::shared_ptr<HolderPage> holder = loadedHolder(p);
  addRouter(*holder, QStringLiteral("/servers"), 480);
  return holder;
}

Screen sourceDetails(Profile& p, std::shared_ptr<HolderPage> holder) {
  Screen s;
  ServersController& c = holder->page->controller();
  registerServerDetailsRoutes(AppRouteList::instance(), PageServices{});
  auto* page = pushed<ServerSourcePage>(*holder->router, AppPageDestination::sourceDetails,
                                        ServerSourceParams{&c, p.subscription, nullptr});
  s.window = std::move(holder->routed);
  const std::size_t n = static_cast<std::size_t>(p.count);
  s.ready = [&c, page, n] { return c.state().servers().size() == n && listCurrent(*page); };
  s.scrollBar = [w = s.window.get()] { return longestScrollBar(*w); };
  s.rowsInSight = [w = s.window.get()] { return rowsOf<SettingRow>(*w); };
  // A press on the page's subscription runs under its pending key (as "Check for updates" does):
  // two states, the subscription busy and free again.
  const std::int64_t sub = p.subscription;
  s.click = [&c, sub](QWidget*) {
    launch(&c, QStringLiteral("Press"), c.perform([]() -> QCoro::Task<void> { co_return; }, {}, sub));
  };
  s.clicked = [&c, page, sub] { return !c.sourceBusy(sub) && listCurrent(*page); };
  s.catalog = [&c]() -> const ServerCatalog& { return c.state().catalog; };
  s.batchIds = [&c, sub] {
    return firstServers(c.state().catalog, 5, [sub](const CoreConfigData& row) { return row.subId == sub; });
  };
  s.close = [holder] {};
  return s;
}

Screen homeList(Profile& p, std::shared_ptr<HolderPage>) {
  Screen s;
  ConnectPageServices services;
  services.database = p.db.get();
  services.bus = p.bus.get();
  services.coordinator = p.coordinator.get();
  services.preferences = p.prefs.get();
  services.dialogs = ServerDialogPort{};
  auto* page = new ConnectPage(services);
  s.window = windowOf(page, 900, 800);
  const std::size_t n = static_cast<std::size_t>(p.count);
  s.ready = [page, n] {
    return page->controller().state().ready && page->servers().state().ready &&
           page->servers().state().servers().size() == n && listCurrent(page->homeList());
  };
  s.scrollBar = [w = s.window.get()] { return longestScrollBar(*w); };
  s.rowsInSight = [w = s.window.get()] { return rowsOf<ServerNodeRow>(*w); };
  s.clicked = [page] { return !page->servers().state().selectingServers && listCurrent(page->homeList()); };
  s.catalog = [page]() -> const ServerCatalog& { return page->servers().state().catalog; };
  s.batchIds = [page] { return firstServers(page->servers().state().catalog, 5, ServerCatalog::isManual); };
  return s;
}

Screen serversPageScreen(Profile& p, std::shared_ptr<HolderPage>) {
  Screen s;
  auto holder = serversPage(p, 1200, true);
  ServersPage* page = holder.page;
  s.window = std::move(holder.window);
  const std::size_t n = static_cast<std::size_t>(p.count);
  s.ready = [page, n] {
    return page->controller().state().ready && page->groups().current() &&
           page->browser().groupView()->list()->rowCount() > 0 && page->controller().state().servers().size() == n;
  };
  s.scrollBar = [page] { return page->browser().groupView()->list()->verticalScrollBar(); };
  // Asked for when typed: the page makes its browser in the turn after its first frame.
  s.type = [page](const QString& text) { page->browser().searchBar()->field()->setText(text); };
  s.searched = [page] { return page->groups().current(); };
  s.rowsInSight = [w = s.window.get()] { return rowsOf<ServerNodeRow>(*w); };
  s.clicked = [page] { return !page->controller().state().selectingServers && page->groups().current(); };
  s.catalog = [page]() -> const ServerCatalog& { return page->controller().state().catalog; };
  s.batchIds = [page] { return firstServers(page->controller().state().catalog, 5, ServerCatalog::isManual); };
  return s;
}

Screen groupPage(Profile& p, std::shared_ptr<HolderPage> holder) {
  Screen s;
  ServersController& c = holder->page->controller();
  // Only the group page's route: the servers branch's own root stays the placeholder.
  AppRouteList::instance().registerRequired<ServerGroupParams>(
      AppPageDestination::serverGroup, [bus = p.bus.get()](const ServerGroupParams& params, QWidget* parent) -> QWidget* {
        return new ServerGroupPage(params, bus, parent);
      });
  auto* page = pushed<ServerGroupPage>(*holder->router, AppPageDestination::serverGroup,
                                       ServerGroupParams{&c, kUngroupedGroupId});
  s.window = std::move(holder->routed);
  const std::size_t n = static_cast<std::size_t>(p.count);
  const std::size_t manual = n - n * 6 / 10;
  s.ready = [&c, page, n, manual] {
    return c.state().ready && c.state().servers().size() == n && page->view()->list()->rowCount() == manual;
  };
  s.scrollBar = [page] { return page->view()->list()->verticalScrollBar(); };
  // The group page shows the servers page's search: its field types into the same holder.
  s.type = [&c](const QString& text) { c.searchChanged(text); };
  s.searched = [holder] { return holder->page->groups().current(); };
  s.rowsInSight = [w = s.window.get()] { return rowsOf<ServerNodeRow>(*w); };
  s.clicked = [&c] { return !c.state().selectingServers; };
  s.catalog = [&c]() -> const ServerCatalog& { return c.state().catalog; };
  s.batchIds = [&c] { return firstServers(c.state().catalog, 5, ServerCatalog::isManual); };
  s.close = [holder] {};
  return s;
}

// --- the runs -------------------------------------------------------------------------------

struct Result {
  ActionFigures figures;
  double frameMs = 0;
  // The same frame drawn back to back (printed beside the reference, which is drawn after a pause).
  double backToBackFrameMs = 0;
};

// A display shows at most one frame in this many milliseconds, so the window never draws two
// frames closer together: a reference frame is drawn that long after the one before, as the
// program draws its own. Frames drawn back to back in a loop find the processor's caches warm and
// cost about half of one drawn at the display's pace, which no frame of the program does.
constexpr int kDisplayFrameMs = 16;
std::map<std::string, Result> results;  // "<screen> <servers> <action>"

int openLimitMs() {
  bool ok = false;
  const int seconds = qEnvironmentVariableIntValue("TOVIK_BENCH_OPEN_LIMIT_S", &ok);
  return (ok ? seconds : 120) * 1000;
}

void report(benchmark::State& state, const std::string& key, const ActionFigures& figures, double frame,
            double backToBack) {
  state.counters["longest_busy_ms"] = figures.longestBusyMs;
  state.counters["longest_stall_ms"] = figures.longestStallMs;
  state.counters["mean_ms"] = figures.meanMs;
  state.counters["frame_ms"] = frame;
  state.counters["ratio"] = frame > 0 ? figures.meanMs / frame : 0;
  state.counters["per_action_ms"] = figures.perActionMs;
  results[key] = {figures, frame, backToBack};
}

using Open = Screen (*)(Profile&, std::shared_ptr<HolderPage>);
// What the user has open before the screen (none: the screen is opened on its own).
using Before = std::shared_ptr<HolderPage> (*)(Profile&);

// Whether the run takes this action (TOVIK_BENCH_ACTIONS, every action when unset).
bool chosen(const char* action) {
  static const QStringList named =
      qEnvironmentVariable("TOVIK_BENCH_ACTIONS").split(QLatin1Char(','), Qt::SkipEmptyParts);
  return named.isEmpty() || named.contains(QLatin1String(action));
}

void runScreen(benchmark::State& state, const std::string& name, Open open, Before before, int servers) {
  Profile& p = profile(servers);
  for (auto _ : state) {
    // Opening: from the page's construction until it shows every server.
    std::shared_ptr<HolderPage> holder = before ? before(p) : nullptr;
    bench::StallMonitor monitor;
    if (qEnvironmentVariableIsSet("TOVIK_BENCH_TURNS"))
      monitor.onTick = [name, servers](double t) {
        if (t > 2) {
          timespec now{};
          clock_gettime(CLOCK_MONOTONIC, &now);
          std::fprintf(stderr, "TURN %s/%d %.1f at %.6f\n", name.c_str(), servers, t,
                       double(now.tv_sec) + double(now.tv_nsec) / 1e9);
        }
      };
    monitor.start();
    Screen s = open(p, std::move(holder));
    const bool opened = bench::runUntil(s.ready, openLimitMs());
    monitor.stop();
    if (!opened) {
      state.SkipWithError("the page did not open in time");
      s.window.reset();
      bench::idle(50);
      return;
    }
    const ActionFigures openFigures = bench::figuresOf(monitor, 1);
    bench::idle(300);
    QWidget& window = *s.window;
    const double frame = bench::plainFrameMs(window, 40, kDisplayFrameMs);
    const double backToBack = bench::plainFrameMs(window);
    const std::string prefix = name + " " + std::to_string(servers) + " ";
    report(state, prefix + "open", openFigures, frame, backToBack);

    // Scrolling: the list from top to bottom in 200 steps, one every 8 ms. Its reference is the
    // window drawn again with the list scrolled halfway, where the steps draw: at the top a
    // page's header takes part of the view, so fewer rows are drawn there than at any step. Each
    // reference frame is drawn 8 ms after the one before, as the steps are (closer than the
    // display's pace, so the reference is the cheaper one).
    if (chosen("scroll")) {
      QScrollBar* bar = s.scrollBar();
      const int maximum = bar->maximum();
      bar->setValue(maximum / 2);
      bench::runUntil(s.ready);
      bench::idle(100);
      const double scrolledFrame = bench::plainFrameMs(window, 40, 8);
      const double scrolledBackToBack = bench::plainFrameMs(window);
      bar->setValue(0);
      bench::runUntil(s.ready);
      bench::idle(100);
      results[prefix + "scroll"] = {
          bench::measureActions(
              200, 8, [&](int i) { bar->setValue(maximum * (i + 1) / 200); }, [] { return true; }),
          scrolledFrame, scrolledBackToBack};
      bar->setValue(0);
      bench::runUntil(s.ready);
    }

    // Searching: typed one key every 40 ms, as a quick typist does, then cleared.
    if (s.type && chosen("search")) {
      const QString text = QStringLiteral("server 4242");
      results[prefix + "search"] = {
          bench::measureActions(
              int(text.size()) + 1, 40, [&](int i) { s.type(i < text.size() ? text.left(i + 1) : QString()); },
              s.searched),
          frame, backToBack};
      bench::runUntil(s.ready);
    }

    // Clicks on rows in sight, each chosen (or pressed) in turn.
    if (chosen("click")) {
      results[prefix + "click"] = {bench::measureActions(
                                       10, 120,
                                       [&](int i) {
                                         std::vector<QWidget*> rows = s.rowsInSight();
                                         if (rows.empty()) return;
                                         QWidget* row = rows[std::size_t(i) % rows.size()];
                                         if (s.click) {
                                           s.click(row);
                                         } else {
                                           QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 3, 10));
                                         }
                                       },
                                       s.clicked),
                                   frame, backToBack};
      bench::runUntil(s.ready);
    }

    // Latency batches: five results written into servers in sight and published, every 250 ms.
    if (chosen("latency batch")) {
      const std::vector<std::int64_t> ids = s.batchIds();
      const std::vector<CoreConfigData> rows = QCoro::waitFor(CoreConfigDao(*p.db).activeServerRowsByIds(ids));
      ServerCatalog seen = s.catalog();
      results[prefix + "latency batch"] = {
          bench::measureActions(
              12, 250,
              [&](int i) {
                seen = s.catalog();
                std::vector<std::pair<CoreConfigData, std::int64_t>> delays;
                std::vector<std::pair<std::int64_t, PingBatchResult>> published;
                for (std::size_t k = 0; k < rows.size(); ++k) {
                  const int delay = 120 + i * 7 + int(k);
                  delays.emplace_back(rows[k], delay);
                  published.emplace_back(rows[k].id, PingBatchResult{true, delay, QString()});
                }
                AppDatabase* db = p.db.get();
                launch(nullptr, QStringLiteral("Write delays"),
                       [db, delays = std::move(delays)]() mutable -> QCoro::Task<void> {
                         co_await ServerDelayDao(*db).writeDelays(std::move(delays));
                       });
                p.bus->updatePingResults(published);
              },
              [&] { return !s.catalog().sameSnapshot(seen) && s.ready(); }),
          frame, backToBack};
    }
    s.window.reset();
    if (s.close) s.close();
    bench::idle(200);
  }
}

// What the program has done before a user can open any of these screens: its fonts and its look
// taken, and its start page (the connect page) built and drawn. The page is closed again; what
// stays is what the process keeps (fonts, glyphs, the look's rules).
void startAsTheProgramDoes() {
  registerAppFonts();
  for (const auto& [width, height] : {std::pair{1000, 800}, {900, 800}, {480, 800}, {1200, 800}})
    hostWindow(width, height);
  AppTheme::apply(AppTheme::material(Brightness::light, false, BrandPalette::resolve(std::nullopt).light));
  Screen start = homeList(profile(10), nullptr);
  bench::runUntil(start.ready, openLimitMs());
  bench::idle(300);
}

void printTable() {
  std::printf("\n%-16s %8s %-14s %10s %10s %9s %9s %7s %11s %12s\n", "screen", "servers", "action", "busy max",
              "stall max", "mean turn", "frame", "ratio", "per action", "frame b2b");
  for (const auto& [key, r] : results) {
    const std::size_t a = key.find(' ');
    const std::size_t b = key.find(' ', a + 1);
    std::printf("%-16s %8s %-14s %8.1fms %8.1fms %7.2fms %7.2fms %7.2f %9.2fms %10.2fms\n", key.substr(0, a).c_str(),
                key.substr(a + 1, b - a - 1).c_str(), key.substr(b + 1).c_str(), r.figures.longestBusyMs,
                r.figures.longestStallMs, r.figures.meanMs, r.frameMs, r.frameMs > 0 ? r.figures.meanMs / r.frameMs : 0,
                r.figures.perActionMs, r.backToBackFrameMs);
  }
}

std::vector<int> sizes() {
  std::vector<int> out;
  const QString given = qEnvironmentVariable("TOVIK_BENCH_SIZES", QStringLiteral("10000,100000"));
  for (const QString& part : given.split(QLatin1Char(','), Qt::SkipEmptyParts)) out.push_back(part.toInt());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  startAsTheProgramDoes();
  struct Entry {
    std::string name;
    Open open;
    Before before;
  };
  const std::vector<Entry> screens = {{"exit_picker", exitPicker, connectBranch},
                                      {"source_details", sourceDetails, loadedHolderInServersBranch},
                                      {"home_list", homeList, nullptr},
                                      {"servers_page", serversPageScreen, nullptr},
                                      {"group_page", groupPage, loadedHolderInNarrowServersBranch}};
  for (const int servers : sizes()) {
    for (const Entry& screen : screens) {
      benchmark::RegisterBenchmark((screen.name + "/" + std::to_string(servers)).c_str(),
                                   [screen, servers](benchmark::State& state) {
                                     runScreen(state, screen.name, screen.open, screen.before, servers);
                                   })
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  printTable();
  for (auto& [servers, p] : profiles()) {
    p->coordinator.reset();
    QCoro::waitFor(p->db->close());
  }
  // Their temporary folders (the databases, megabytes at 100,000 servers) go with them.
  profiles().clear();
  benchmark::Shutdown();
  return 0;
}
