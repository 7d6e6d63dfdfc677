#pragma once

// The window's router: locations are paths with an optional extra value. Top routes (splash,
// setup) fill the window; branch routes live in the shell, one navigator (a page stack) per
// branch, each keeping its stack while another branch is shown. A go replaces the location;
// a push lays a page over the current one and answers what the page is closed with.

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStackedWidget>
#include <QVariant>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "pages/routes/app_page_destination.h"
#include "pages/routes/app_route_list.h"
#include "pages/main/route_match.h"
#include "pages/shared/dialog_result.h"

namespace tovik {

class AppRouter : public QObject {
  Q_OBJECT

 public:
  // Builds a top route's page ("/splash", "/setup", ...).
  using TopBuilder = std::function<QWidget*(const RouteState& state)>;
  // The shell around the branch navigators and the container it holds them in.
  struct ShellParts {
    QWidget* shell = nullptr;
    QStackedWidget* branches = nullptr;
  };
  // Builds the shell inside `parent` (the router's view), with its own container of the branch
  // navigators.
  using ShellBuilder = std::function<ShellParts(QWidget* parent)>;

  explicit AppRouter(QObject* parent = nullptr);
  ~AppRouter() override;

  // The router of the window `context` lies in (the most recent router when there is none).
  static AppRouter* of(const QWidget* context);

  // A top route's page for this router only (tests); the screens register theirs in the route
  // list, which the router asks when it has no builder of its own for the path.
  void setTopBuilder(const QString& path, TopBuilder builder);
  void setShellBuilder(ShellBuilder builder);
  // Whether the system-extension edition runs (its logs cannot be read); asked by the log
  // page's gate. Without it the logs are read.
  void setSystemExtensionQuery(std::function<QCoro::Task<bool>()> query) { systemExtensionQuery_ = std::move(query); }

  // The widget that shows the locations; owned by the caller's layout once taken.
  QStackedWidget* view() const { return view_; }

  // Replaces the location (after redirects). Pages the go would leave (the page shown now, the
  // pages above the target branch's root) are asked first through their leave guards
  // (page_leave_guard.h): when one says stay nothing changes; when they agree, the go happens
  // and a guarded page that was left goes with its discarded work. A go while a question is
  // open replaces the go that waits for its answer.
  void go(const QString& path, RouteExtra extra = {});
  // Lays the location's page over the current page of its navigator (a dialog over the window
  // for dialog routes) and answers the value it is closed with; none when it closes without.
  QCoro::Task<std::optional<QVariant>> push(QString path, RouteExtra extra = {});
  // Lays a plain page (not a location) over everything the router shows, the shell included,
  // and answers what it is closed with.
  QCoro::Task<std::optional<QVariant>> pushRootPage(QWidget* page);
  // Closes a pushed page (or the dialog route it lies in) with a value; pages above it go too.
  // False when the page is no longer open.
  bool pop(QWidget* page, std::optional<QVariant> value = std::nullopt);

  // The pushed page `widget` lies in, which Back and Escape close: a page laid over the router or
  // a branch page above its root. None for a branch root, the top route and dialogs.
  QWidget* closablePageOf(const QWidget* widget) const;

  // The path of the location shown now ("" before the first go).
  QString location() const;
  // The page the user sees: the top page of the current branch, or the top route's page.
  QWidget* currentPage() const;
  // The shell, once a branch was first shown.
  QWidget* shell() const { return shell_; }
  AppPrimaryDestination currentBranch() const { return branch_; }
  QStackedWidget* navigator(AppPrimaryDestination branch) const;
  // The pages of a branch navigator, bottom first.
  QList<QWidget*> stack(AppPrimaryDestination branch) const;

 signals:
  void locationChanged(const QString& path);

 private:
  std::function<QCoro::Task<bool>()> systemExtensionQuery_;
  struct Entry {
    QPointer<QWidget> page;
    std::shared_ptr<DialogResult> result;
  };

  struct PendingGo {
    QString path;
    RouteExtra extra;
  };

  // The go itself, once the pages it leaves agreed.
  void show(const QString& target, RouteExtra extra);
  // The guarded pages a go to `target` would leave, the page shown now first.
  std::vector<QPointer<QWidget>> guardedPagesLeftBy(const QString& target) const;
  QCoro::Task<void> askThenGo(std::vector<QPointer<QWidget>> pages);
  QWidget* buildPage(AppPageDestination destination, const RouteState& state);
  QWidget* buildTop(const QString& path, const RouteState& state);
  void ensureShell();
  // The shell, and the branch's root page when its stack is empty; the branch's index.
  int ensureBranchRoot(AppPrimaryDestination branch);
  void showTop(QWidget* page);
  void showBranch(AppPrimaryDestination branch);
  void truncate(AppPrimaryDestination branch, int keep);
  std::shared_ptr<DialogResult> openDialog(AppPageDestination destination, const RouteState& state);
  // The state a builder gets; `parent` is the widget that will show the page, which the page
  // is made in so that it is styled once, in its place.
  RouteState stateFor(const QString& path, RouteExtra extra, QWidget* parent);
  void announce();

  QStackedWidget* view_ = nullptr;
  QPointer<QWidget> top_;
  QPointer<QWidget> shell_;
  QStackedWidget* branches_ = nullptr;
  std::array<QStackedWidget*, 4> navigators_{};
  std::array<std::vector<Entry>, 4> stacks_;
  std::vector<Entry> rootPages_;
  AppPrimaryDestination branch_ = AppPrimaryDestination::connect;
  std::map<QString, TopBuilder> topBuilders_;
  ShellBuilder shellBuilder_;
  int nextKey_ = 0;
  QString lastAnnounced_;
  // The go waiting for the answers of leave guards.
  std::optional<PendingGo> pendingGo_;
  bool askingToLeave_ = false;
};

}  // namespace tovik
