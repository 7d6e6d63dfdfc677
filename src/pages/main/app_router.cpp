/*
 * Turns a path into a widget and keeps it in one of three places: a single top page, one page
 * stack for each branch inside the shell, or a list of plain pages laid over both. A go runs
 * through redirects, then leave guards, then show, which builds the page and cuts the target
 * branch back to its root. A push skips the guards, adds to a stack and waits on a DialogResult
 * that pop, truncate or the destructor completes. Pages are held by QPointer, so an entry whose
 * widget was deleted elsewhere reads as null. The shell must exist before a navigator is used,
 * which ensureBranchRoot sees to.
 */
#include "pages/main/app_router.h"

#include <QApplication>
#include <QLabel>
#include <algorithm>

#include "core/async/launch.h"
#include "pages/main/invalid_route.h"
#include "pages/main/log_route_gate.h"
#include "pages/main/placeholder_page.h"
#include "pages/main/simple_page.h"
#include "pages/shared/app_dialog.h"
#include "pages/shared/dialog_route.h"
#include "pages/shared/feedback_layout.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/page_focus.h"
#include "pages/shared/page_leave_guard.h"
#include "pages/theme/color_manager.h"
#include "pages/theme/style_roles.h"

namespace tovik {

namespace {

// Written on the pages built for a location and read back by location(), so the path travels with
// the widget and no separate record has to follow the stacks.
const char* const kPathProperty = "routePath";
QPointer<AppRouter> latestRouter;

// The enum value indexes stacks_ and navigators_ and is also the page index in branches_.
// ensureShell adds the navigators in the order of allPrimaryDestinations(), so that order must
// match the enum values or showBranch would raise the wrong branch.
int indexOf(AppPrimaryDestination branch) { return static_cast<int>(branch); }

// Fits a body into what the frame's paddings leave of the window; std::max keeps the area from
// going negative in a tiny window.
void placeLikeAppDialog(QWidget& body, const QSize& window, double maxWidth) {
  const AppDialogFrameLayout frame = appDialogFrameLayout(window.width(), window.height(), 0, 0, maxWidth);
  const QRect area(int(frame.paddingLeft), int(frame.paddingTop),
                   std::max(0, int(window.width() - frame.paddingLeft - frame.paddingRight)),
                   std::max(0, int(window.height() - frame.paddingTop - frame.paddingBottom)));
  const int width = int(std::min<double>(frame.maxWidth, area.width()));
  // The wanted height is at least 240, but the area and the frame's limit win over it. With an
  // area 600 high, a limit of 500 and a hint of 150 the body gets 240; with an area 200 high it
  // gets 200.
  const int height = std::min({area.height(), int(frame.maxHeight), std::max(body.sizeHint().height(), 240)});
  // An AppDialog sizes its own content, so it gets the limits instead of a fixed geometry.
  if (auto* dialog = qobject_cast<AppDialog*>(&body)) {
    dialog->applyLayout(window, int(std::min<double>(frame.maxHeight, area.height())));
    dialog->placeCentred(area, width, int(frame.maxHeight));
    return;
  }
  // Half of the leftover space goes on each side: in an area 900 wide, a body of 540 starts 180
  // from the area's left edge.
  body.setGeometry(area.x() + (area.width() - width) / 2, area.y() + (area.height() - height) / 2, width, height);
}

// The router's own screen for a location that matches no route.
QWidget* notFoundPage(const QString& path, QWidget* parent) {
  auto* page = new SimplePage(parent);
  page->setObjectName(QStringLiteral("route-not-found"));
  page->setTitle(QStringLiteral("Page not found"));
  auto* text = new QLabel;
  setKitValue(text, path);
  text->setAlignment(Qt::AlignCenter);
  setTextStyle(text, TextToken::serverBody);
  setColorRole(text, ColorRole::mutedForeground);
  page->body()->addWidget(text, 1);
  return page;
}

}  // namespace

AppRouter::AppRouter(QObject* parent) : QObject(parent) {
  view_ = new QStackedWidget;
  view_->setObjectName(QStringLiteral("router-view"));
  // Lets of() find the router from a widget inside the view by walking up its parents.
  view_->setProperty("appRouter", QVariant::fromValue(static_cast<QObject*>(this)));
  latestRouter = this;
}

AppRouter::~AppRouter() {
  // Coroutines suspended in push or pushRootPage wait on these results; completing them with no
  // value lets them end instead of waiting forever.
  for (auto& entry : rootPages_) entry.result->complete(std::nullopt);
  for (auto& stack : stacks_) {
    for (auto& entry : stack) {
      // A branch's root entry has no result, since nobody waits for it to close.
      if (entry.result) entry.result->complete(std::nullopt);
    }
  }
  // A view that was never put into a layout has no parent to delete it.
  if (view_ && !view_->parent()) delete view_;
}

// Tries the ancestors first, then the views in the same window, then the router made last. The
// result is null when that router is gone as well, so callers must allow for it.
AppRouter* AppRouter::of(const QWidget* context) {
  for (const QWidget* w = context; w; w = w->parentWidget()) {
    const QVariant router = w->property("appRouter");
    if (router.isValid()) return qobject_cast<AppRouter*>(router.value<QObject*>());
  }
  if (context) {
    // A dialog route lies beside the router's view: look through the window's children.
    for (auto* view : context->window()->findChildren<QStackedWidget*>(QStringLiteral("router-view"))) {
      if (auto* router = qobject_cast<AppRouter*>(view->property("appRouter").value<QObject*>())) return router;
    }
  }
  return latestRouter;
}

void AppRouter::setTopBuilder(const QString& path, TopBuilder builder) { topBuilders_[path] = std::move(builder); }

void AppRouter::setShellBuilder(ShellBuilder builder) { shellBuilder_ = std::move(builder); }

QStackedWidget* AppRouter::navigator(AppPrimaryDestination branch) const { return navigators_[indexOf(branch)]; }

QList<QWidget*> AppRouter::stack(AppPrimaryDestination branch) const {
  QList<QWidget*> pages;
  for (const auto& entry : stacks_[indexOf(branch)]) {
    if (entry.page) pages.append(entry.page);
  }
  return pages;
}

// The counter rises with each state made, so two openings of the same path get different keys,
// such as "page-1" and "page-2".
RouteState AppRouter::stateFor(const QString& path, RouteExtra extra, QWidget* parent) {
  return RouteState{path, std::move(extra), QStringLiteral("page-%1").arg(++nextKey_), parent};
}

QWidget* AppRouter::buildTop(const QString& path, const RouteState& state) {
  auto it = topBuilders_.find(path);
  QWidget* page = nullptr;
  // This router's own builder comes first, then the route list, then a plain page titled with the
  // path. An empty builder counts as none, because calling an empty std::function would throw.
  if (it != topBuilders_.end() && it->second) {
    page = it->second(state);
  } else if (QWidget* registered = AppRouteList::instance().buildTop(path, state)) {
    page = registered;
  } else {
    auto* simple = new SimplePage(state.parent);
    simple->setTitle(path);
    page = simple;
  }
  page->setProperty(kPathProperty, path);
  return page;
}

QWidget* AppRouter::buildPage(AppPageDestination destination, const RouteState& state) {
  const auto& entry = AppRouteList::instance().entry(destination);
  QWidget* page = nullptr;
  // The extra is checked before a builder is chosen, so a routed page's builder may rely on its
  // type. A missing or wrong extra leads to the invalid-route page instead.
  if (!entry.extra.accepts(state.extra)) {
    page = new InvalidRoutePage(state.parent);
  } else if (destination == AppPageDestination::logFile) {
    page = new LogRouteGate(state, systemExtensionQuery_, state.parent);
  } else {
    page = buildRoutedPage(destination, state);
  }
  page->setProperty(kPathProperty, state.path);
  page->setProperty("pageKey", state.pageKey);
  return page;
}

void AppRouter::ensureShell() {
  // branches_ marks the shell as built. A shell builder set after this point has no effect.
  if (branches_) return;
  // Each part is made inside the widget that keeps it: one built apart and moved in would be
  // styled again, with everything inside it, at each move.
  if (shellBuilder_) {
    const ShellParts parts = shellBuilder_(view_);
    shell_ = parts.shell;
    branches_ = parts.branches;
  } else {
    // Without a shell builder the branch container serves as the shell itself.
    branches_ = new QStackedWidget(view_);
    shell_ = branches_;
  }
  branches_->setObjectName(QStringLiteral("branches"));
  for (const auto primary : allPrimaryDestinations()) {
    auto* nav = new QStackedWidget(branches_);
    nav->setObjectName(primaryDestinationName(primary) + QStringLiteral("Branch"));
    navigators_[indexOf(primary)] = nav;
    branches_->addWidget(nav);
  }
  view_->addWidget(shell_);
}

void AppRouter::showTop(QWidget* page) {
  if (top_) {
    view_->removeWidget(top_);
    // Deletion waits for the event loop, because the old page may be the one whose handler asked
    // for this go and is still running.
    top_->deleteLater();
  }
  top_ = page;
  view_->addWidget(page);
  view_->setCurrentWidget(page);
  focusPageStart(page);
}

void AppRouter::showBranch(AppPrimaryDestination branch) {
  branch_ = branch;
  // Has to be read before the index changes. Focus then moves to the page's start only when it
  // already lies in the shown page, so a switch does not take it from a widget elsewhere.
  const bool switched = branches_->currentIndex() != indexOf(branch);
  branches_->setCurrentIndex(indexOf(branch));
  // The stack hands the focus to the first control of the branch it shows (often a toolbar
  // button); the page's start is where the keyboard belongs.
  QWidget* shown = navigators_[indexOf(branch)]->currentWidget();
  if (switched && shown && shown->isAncestorOf(QApplication::focusWidget())) focusPageStart(shown);
  view_->setCurrentWidget(shell_);
  // Plain pages laid over the router stay above the shell.
  if (!rootPages_.empty() && rootPages_.back().page) view_->setCurrentWidget(rootPages_.back().page);
  // The top page goes after the shell or a laid-over page has become current, so the view never
  // has to pick a replacement by itself.
  if (top_) {
    // A top route left for the shell is gone for good (the splash leaves the history).
    view_->removeWidget(top_);
    top_->deleteLater();
    top_ = nullptr;
  }
}

// Drops entries from the top until `keep` remain. Each one leaves the stack before its result
// completes, so whatever the completion wakes finds the stack already shortened. Keeping 1 leaves
// the root; a stack already that short loses nothing.
void AppRouter::truncate(AppPrimaryDestination branch, int keep) {
  auto& entries = stacks_[indexOf(branch)];
  while (static_cast<int>(entries.size()) > keep) {
    Entry entry = entries.back();
    entries.pop_back();
    if (entry.result) entry.result->complete(std::nullopt);
    if (entry.page) {
      navigators_[indexOf(branch)]->removeWidget(entry.page);
      entry.page->deleteLater();
    }
  }
  if (!entries.empty() && entries.back().page) navigators_[indexOf(branch)]->setCurrentWidget(entries.back().page);
}

std::shared_ptr<DialogResult> AppRouter::openDialog(AppPageDestination destination, const RouteState& state) {
  DialogRoute::Options options;
  options.barrierDismissible = true;
  QWidget* body = nullptr;
  double maxWidth = 540;
  if (destination == AppPageDestination::appUpdate) {
    // No barrier colour of its own: the scrim at 42 %.
    options.barrier = QColor(0, 0, 0, 107);
  } else {
    options.barrier = ColorManager::instance().palette().barrier;
  }
  DialogRoute* route = DialogRoute::push(view_->window(), options);
  // When no route can be opened, an already completed result is returned, so a push awaiting it
  // gets no value at once and callers need no null check.
  if (!route) {
    auto done = std::make_shared<DialogResult>();
    done->complete(std::nullopt);
    return done;
  }
  if (destination == AppPageDestination::appUpdate) {
    body = makeInvalidRouteDialog(route);
  } else {
    RouteState inRoute = state;
    // The state arrives without a parent because the route did not exist yet; the page is made
    // inside the route.
    inRoute.parent = route;
    body = buildPage(destination, inRoute);
    setKitRole(body, KitRole::appDialog);
    body->setAttribute(Qt::WA_StyledBackground, true);
  }
  body->setProperty(kPathProperty, state.path);
  // maxWidth is captured by value because the layout function may run after this call has
  // returned.
  route->setBody(body, [maxWidth](QWidget& b, const QSize& window) { placeLikeAppDialog(b, window, maxWidth); });
  return route->result();
}

void AppRouter::go(const QString& path, RouteExtra extra) {
  QString target = path;
  // At most four redirects are followed, so two paths that redirect to each other cannot loop
  // forever.
  for (int hop = 0; hop < 4; ++hop) {
    const auto next = redirectFor(target, extra);
    if (!next) break;
    target = *next;
    // The extra belonged to the path first asked for and may have the wrong type for the
    // redirect's target.
    extra = RouteExtra();
  }
  // With a question open, the newer target overwrites the waiting one and no second question
  // starts; askThenGo picks up whichever is stored when the answers are in.
  if (askingToLeave_) {
    pendingGo_ = PendingGo{target, std::move(extra)};
    return;
  }
  std::vector<QPointer<QWidget>> guarded = guardedPagesLeftBy(target);
  if (guarded.empty()) {
    show(target, std::move(extra));
    return;
  }
  pendingGo_ = PendingGo{target, std::move(extra)};
  launch(this, QStringLiteral("Leave page"), askThenGo(std::move(guarded)));
}

// Works out what show(target) would remove or cover, without changing anything. With a stack of
// root, A and B, B on screen and a target in the same branch, the candidates are B, then A; the
// root stays. Those without a leave guard are filtered out at the end.
std::vector<QPointer<QWidget>> AppRouter::guardedPagesLeftBy(const QString& target) const {
  const RouteMatch match = matchLocation(target);
  const bool toBranch = match.kind == RouteMatch::Kind::branchRoot || match.kind == RouteMatch::Kind::branchChild;
  std::vector<QWidget*> left;
  QWidget* current = currentPage();
  const bool currentIsRootPage = std::any_of(rootPages_.begin(), rootPages_.end(),
                                             [current](const Entry& entry) { return entry.page == current; });
  // A page laid over everything stays above the shell; a branch's root page stays in its stack.
  const bool currentStays = currentIsRootPage || (toBranch && !stacks_[indexOf(match.branch)].empty() &&
                                                  stacks_[indexOf(match.branch)].front().page == current);
  if (current && !currentStays) left.push_back(current);
  if (toBranch) {
    // The pages above the target branch's root are dropped.
    const auto& entries = stacks_[indexOf(match.branch)];
    for (std::size_t i = entries.size(); i > 1; --i) {
      QWidget* page = entries[i - 1].page;
      if (page && page != current) left.push_back(page);
    }
  }
  std::vector<QPointer<QWidget>> guarded;
  for (QWidget* page : left) {
    if (hasPageLeaveGuard(*page)) guarded.emplace_back(page);
  }
  return guarded;
}

QCoro::Task<void> AppRouter::askThenGo(std::vector<QPointer<QWidget>> pages) {
  // The router may be destroyed while a question is open, so members are touched after an await
  // only once `self` has been checked.
  const QPointer<AppRouter> self(this);
  askingToLeave_ = true;
  bool leave = true;
  for (const QPointer<QWidget>& page : pages) {
    if (!page) continue;
    try {
      leave = co_await askPageLeave(*page);
    } catch (...) {
      logUnexpectedFailure(QStringLiteral("Leave question"));
      // A page that went meanwhile has nothing left to keep.
      leave = page.isNull();
    }
    if (!leave || !self) break;
  }
  if (!self) co_return;
  askingToLeave_ = false;
  // The waiting go is taken out before show runs, because show emits locationChanged and a slot
  // may call go again.
  std::optional<PendingGo> next = std::exchange(pendingGo_, std::nullopt);
  if (!leave || !next) co_return;
  show(next->path, std::move(next->extra));
  // A guarded page the go only hid (another branch's page) goes too: its work was discarded.
  for (const QPointer<QWidget>& page : pages) {
    // Pages that were already deleted read as null here; one still in a stack is closed along with
    // the pages above it.
    if (page) pop(page);
  }
}

// For a branch the order matters: the root must exist before truncate keeps it, and the new page
// goes on top last. A stack of root, A and B becomes root and C after a go to C. A dialog opened
// this way has its result ignored, as nobody waits on a go.
void AppRouter::show(const QString& target, RouteExtra extra) {
  const RouteMatch match = matchLocation(target);
  switch (match.kind) {
    case RouteMatch::Kind::top: showTop(buildTop(target, stateFor(target, std::move(extra), view_))); break;
    case RouteMatch::Kind::notFound: {
      QWidget* page = notFoundPage(target, view_);
      page->setProperty(kPathProperty, target);
      showTop(page);
      break;
    }
    case RouteMatch::Kind::branchRoot:
    case RouteMatch::Kind::branchChild: {
      const int b = ensureBranchRoot(match.branch);
      truncate(match.branch, 1);
      showBranch(match.branch);
      if (match.kind == RouteMatch::Kind::branchChild) {
        if (AppRouteList::isDialog(*match.destination)) {
          openDialog(*match.destination, stateFor(target, std::move(extra), nullptr));
        } else {
          QWidget* page = buildPage(*match.destination, stateFor(target, std::move(extra), navigators_[b]));
          stacks_[b].push_back({page, std::make_shared<DialogResult>()});
          navigators_[b]->addWidget(page);
          navigators_[b]->setCurrentWidget(page);
          focusPageStart(page);
        }
      }
      break;
    }
  }
  announce();
}

int AppRouter::ensureBranchRoot(AppPrimaryDestination branch) {
  ensureShell();
  const int b = indexOf(branch);
  if (stacks_[b].empty()) {
    const QString rootPath = primaryRootPath(branch);
    QWidget* root = buildPage(primaryRootDestination(branch), stateFor(rootPath, RouteExtra(), navigators_[b]));
    stacks_[b].push_back({root, nullptr});
    navigators_[b]->addWidget(root);
  }
  return b;
}

QCoro::Task<std::optional<QVariant>> AppRouter::push(QString path, RouteExtra extra) {
  const RouteMatch match = matchLocation(path);
  // Top routes, branch roots, unknown paths and redirected ones cannot be laid over a page, so
  // they become a go and the caller gets no value straight away.
  if (match.kind != RouteMatch::Kind::branchChild || redirectFor(path, extra)) {
    go(path, std::move(extra));
    co_return std::nullopt;
  }
  std::shared_ptr<DialogResult> result;
  if (AppRouteList::isDialog(*match.destination)) {
    result = openDialog(*match.destination, stateFor(path, std::move(extra), nullptr));
  } else {
    const int b = ensureBranchRoot(match.branch);
    QWidget* page = buildPage(*match.destination, stateFor(path, std::move(extra), navigators_[b]));
    result = std::make_shared<DialogResult>();
    stacks_[b].push_back({page, result});
    navigators_[b]->addWidget(page);
    navigators_[b]->setCurrentWidget(page);
    // Comes after the page is in its navigator, so a branch switch shows the new page directly and
    // not the one beneath it. Nothing is truncated, which is why no leave guard is asked.
    showBranch(match.branch);
    focusPageStart(page);
  }
  announce();
  // The coroutine shares ownership of the result, so it outlives the stack entry that pop removes.
  const std::optional<QVariant> answer = co_await result->wait();
  co_return answer;
}

QCoro::Task<std::optional<QVariant>> AppRouter::pushRootPage(QWidget* page) {
  auto result = std::make_shared<DialogResult>();
  rootPages_.push_back({page, result});
  view_->addWidget(page);
  view_->setCurrentWidget(page);
  focusPageStart(page);
  const std::optional<QVariant> answer = co_await result->wait();
  co_return answer;
}

bool AppRouter::pop(QWidget* page, std::optional<QVariant> value) {
  for (auto it = rootPages_.begin(); it != rootPages_.end(); ++it) {
    if (it->page != page) continue;
    // Copied because erase destroys the entry, while its result is still needed once the view has
    // changed.
    Entry entry = *it;
    rootPages_.erase(it);
    view_->removeWidget(page);
    page->deleteLater();
    if (!rootPages_.empty() && rootPages_.back().page) {
      view_->setCurrentWidget(rootPages_.back().page);
    } else if (top_) {
      view_->setCurrentWidget(top_);
    } else if (shell_) {
      view_->setCurrentWidget(shell_);
    }
    entry.result->complete(std::move(value));
    announce();
    return true;
  }
  for (const auto primary : allPrimaryDestinations()) {
    auto& entries = stacks_[indexOf(primary)];
    // Starts at 1, so a branch's root can never be closed.
    for (std::size_t i = 1; i < entries.size(); ++i) {
      if (entries[i].page != page) continue;
      // The value has to be given before truncate, which completes the same entry with none; the
      // first completion is the one meant to count.
      if (entries[i].result) entries[i].result->complete(std::move(value));
      // The page's index is the number of entries below it: closing index 2 of four drops 3 and 2
      // and shows 1.
      truncate(primary, static_cast<int>(i));
      announce();
      return true;
    }
  }
  if (auto* route = DialogRoute::of(page)) {
    route->pop(std::move(value));
    return true;
  }
  return false;
}

QWidget* AppRouter::closablePageOf(const QWidget* widget) const {
  // Walks outwards from the widget, so the innermost pushed page wins.
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    for (const Entry& entry : rootPages_) {
      if (entry.page == w) return entry.page;
    }
    for (const auto& entries : stacks_) {
      for (std::size_t i = 1; i < entries.size(); ++i) {
        if (entries[i].page == w) return entries[i].page;
      }
    }
  }
  return nullptr;
}

// An entry counts only if the view really shows it, since a laid-over page can be hidden by a
// later top route. Null before anything is shown.
QWidget* AppRouter::currentPage() const {
  if (!rootPages_.empty() && rootPages_.back().page && view_->currentWidget() == rootPages_.back().page) {
    return rootPages_.back().page;
  }
  if (top_ && view_->currentWidget() == top_) return top_;
  const auto& entries = stacks_[indexOf(branch_)];
  if (!shell_ || view_->currentWidget() != shell_ || entries.empty()) return nullptr;
  return entries.back().page;
}

QString AppRouter::location() const {
  QWidget* page = currentPage();
  return page ? page->property(kPathProperty).toString() : QString();
}

void AppRouter::announce() {
  const QString now = location();
  if (now == lastAnnounced_) return;
  // Stored before the signal, so a slot that navigates again compares against the new path and the
  // same location is not announced twice.
  lastAnnounced_ = now;
  emit locationChanged(now);
}

}  // namespace tovik
