#include "pages/servers/details/server_source_page.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "core/async/launch.h"
#include "pages/servers/details/server_details_routes.h"
#include "pages/servers/details/source_node_row.h"
#include "pages/servers/servers_controller.h"
#include "pages/servers/usage/subscription_package_details.h"
#include "pages/shared/controls/icon_progress_button.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/logo_image.h"
#include "pages/shared/rows/lazy_row_list.h"
#include "pages/shared/rows/settings_rows.h"
#include "pages/theme/style_roles.h"
#include "service/servers/branding/subscription_brand.h"

namespace tovik {

namespace {

// The subscription's servers in the catalogue's order, read from each row's chunk without
// making a record of every server.
ServerList serversOf(const ServerCatalog& catalog, std::int64_t subscriptionId) {
  const ServerList& all = catalog.servers();
  const ServerRows* rows = all.rows().get();
  std::vector<std::uint32_t> kept;
  for (const std::uint32_t at : all.positions()) {
    const auto [chunk, offset] = rows->locate(at);
    if (chunk->rows[offset].subId == subscriptionId) kept.push_back(at);
  }
  return all.withPositions(std::move(kept));
}

}  // namespace

ServerSourcePage::ServerSourcePage(ServerSourceParams params, QWidget* parent)
    : ServerDetailsPage(*params.servers, params.actions, parent), id_(params.id) {
  setObjectName(QStringLiteral("server-source-page"));
  build_ = std::make_unique<LatestBuild<BuiltNodes>>(this, QStringLiteral("List the subscription's servers"),
                                                     [this](BuiltNodes built) { showNodes(std::move(built)); });
}

ServerSourcePage::~ServerSourcePage() = default;

void ServerSourcePage::build(QVBoxLayout* column) {
  // The first frame shows the bar over the page's empty column; its parts follow in the idle
  // turns after it, one in each. The parts that only some states show (the note that the
  // subscription is gone, its last error, the provider's appearance) are made the first time a
  // state shows them.
  column_ = column;
  content_ = new QWidget(column->parentWidget());
  auto* sections = new QVBoxLayout(content_);
  sections->setContentsMargins(0, 0, 0, 0);
  sections->setSpacing(column->spacing());
  column->addWidget(content_);
  sections_ = sections;
  parts_ = new QTimer(this);
  parts_->setSingleShot(true);
  connect(parts_, &QTimer::timeout, this, [this] { makeNextPart(); });
  parts_->start(0);
}

void ServerSourcePage::makeNextPart() {
  switch (next_) {
    case Part::subscription: buildSubscription(); break;
    case Part::subscriptionName: buildSubscriptionName(); break;
    case Part::subscriptionLink: buildSubscriptionLink(); break;
    case Part::subscriptionMode: buildSubscriptionMode(); break;
    case Part::subscriptionButtons: buildSubscriptionButtons(); break;
    case Part::subscriptionLayout: layOutHidden(subscription_); break;
    case Part::extras: break;
    case Part::nodes: buildNodes(); break;
    case Part::nodeList: buildNodeList(); break;
    case Part::nodeRows:
      if (!makeRowsAhead()) {
        parts_->start(0);
        return;
      }
      break;
    case Part::endActions: buildEndActions(); break;
    case Part::done:
      // The list that came while the parts were made, shown in a turn of its own.
      if (arrived_) showNodes(*std::exchange(arrived_, std::nullopt));
      return;
  }
  next_ = static_cast<Part>(static_cast<int>(next_) + 1);
  // What the holder's state says about the new part (and what it shows once it is whole).
  render();
  if (next_ != Part::done || arrived_) parts_->start(0);
}

void ServerSourcePage::buildSubscription() {
  // The section first, then each row inside it, each in an idle turn of its own: a part made
  // apart and moved in would be matched against the style sheet again, and a row made and styled
  // costs about a frame's share, so the card with its rows made in one turn held the window up
  // for a few frames. Hidden until its buttons are there too, and styled as it is made rather than
  // in the turn that shows it.
  SettingSection* subscription = section(texts().prototypeSubscriptions(), {}, nullptr, content_);
  subscription_ = subscription;
  subscription_->hide();
  sections_->addWidget(subscription_);
  subscription_->ensurePolished();
}

void ServerSourcePage::buildSubscriptionName() {
  auto* subscription = static_cast<SettingSection*>(subscription_);
  nameRow_ =
      new SettingRow(SettingRow::Options{texts().prototypeSubscriptionName(), QString()}, subscription->rows());
  subscription->addRow(nameRow_);
  nameRow_->ensurePolished();
}

void ServerSourcePage::buildSubscriptionLink() {
  // The link's line under its title is there from the start, so that it is styled with the row
  // rather than on its own once the link is known.
  auto* subscription = static_cast<SettingSection*>(subscription_);
  linkRow_ = new SettingRow(SettingRow::Options{texts().prototypeSubscriptionLink(), std::nullopt, QString()},
                            subscription->rows());
  linkRow_->setObjectName(QStringLiteral("server-source-link"));
  subscription->addRow(linkRow_);
  linkRow_->ensurePolished();
}

void ServerSourcePage::buildSubscriptionMode() {
  auto* subscription = static_cast<SettingSection*>(subscription_);
  modeRow_ = new SettingRow(SettingRow::Options{texts().subscriptionModeTitle(), QString()}, subscription->rows());
  subscription->addRow(modeRow_);
  modeRow_->ensurePolished();
}

void ServerSourcePage::buildSubscriptionButtons() {
  const AppLocalizations& t = texts();
  const ServerDetailActions& act = actions();
  const std::int64_t id = id_;
  auto source = [&act, id](SourceDetailAction action) -> std::function<void()> {
    if (!act.source) return {};
    return [run = act.source, action, id] { run(action, id); };
  };
  // The buttons' row is a line of the section's column, not a widget of its own: one widget less
  // to style and lay out at every open.
  auto* subscription = static_cast<SettingSection*>(subscription_);
  QWidget* buttons = subscription->rows();
  auto* buttonRow = new QHBoxLayout;
  buttonRow->setContentsMargins(16, 12, 16, 12);
  buttonRow->setSpacing(10);
  static_cast<QBoxLayout*>(buttons->layout())->addLayout(buttonRow);
  update_ = new IconProgressButton(kitTextIcon(KitGlyph::refresh), t.prototypeCheckForUpdates(), buttons);
  update_->setObjectName(QStringLiteral("server-source-update"));
  update_->setAccessibleName(t.prototypeCheckForUpdates());
  if (auto run = source(SourceDetailAction::update)) connect(update_, &QPushButton::clicked, this, run);
  buttonRow->addWidget(update_);
  edit_ = button(t.prototypeEditSubscription(), QStringLiteral("server-source-edit"), false, true,
                 source(SourceDetailAction::edit), buttons);
  buttonRow->addWidget(edit_);
  buttonRow->addStretch(1);
  update_->ensurePolished();
  edit_->ensurePolished();
}

void ServerSourcePage::layOutHidden(QWidget* card) {
  const int width = content_->contentsRect().width();
  if (width <= 0 || !card->layout()) return;
  // A hidden widget gets its resize only when it is shown, and a row sets its least height from
  // the window's width when it gets one: those are delivered here, as the show would deliver
  // them, and the card laid out again at the heights they set (a pass or two), so that the show
  // does not lay the card out twice and draw it twice.
  for (int pass = 0; pass < 3; ++pass) {
    card->resize(width, card->heightForWidth(width));
    card->layout()->activate();
    bool delivered = false;
    for (QWidget* child : card->findChildren<QWidget*>()) {
      if (!child->testAttribute(Qt::WA_PendingResizeEvent)) continue;
      QResizeEvent resized(child->size(), QSize());
      QCoreApplication::sendEvent(child, &resized);
      child->setAttribute(Qt::WA_PendingResizeEvent, false);
      delivered = true;
    }
    if (!delivered) break;
  }
}

void ServerSourcePage::buildError() {
  error_ = new QLabel(content_);
  error_->setObjectName(QStringLiteral("server-source-error"));
  error_->setWordWrap(true);
  error_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  error_->setAccessibleDescription(QStringLiteral("live"));
  setColorRole(error_, ColorRole::destructive);
  sections_->insertWidget(0, error_);
  // Above the subscription's buttons in the keyboard order too, as it is on the page.
  setTabOrder(update_->previousInFocusChain(), error_);
}

void ServerSourcePage::buildAppearance() {
  const AppLocalizations& t = texts();
  std::function<void(bool)> toggle;
  if (actions().setAppearanceEnabled)
    toggle = [run = actions().setAppearanceEnabled, id = id_](bool on) { run(id, on); };
  SettingSection* appearance = section(t.providerAppearanceTitle(), {}, nullptr, content_);
  appearance_ = appearance;
  // The switch and the logo are made in the row that holds them; each row in the section.
  SettingRow::Options use{t.providerAppearanceUse(), std::nullopt, t.providerAppearanceHint()};
  auto* useRow = new SettingRow(use, appearance->rows());
  appearanceSwitch_ = new AppSwitch(false, bool(toggle), toggle, useRow);
  appearanceSwitch_->setAccessibleName(t.providerAppearanceUse());
  useRow->setTrailing(appearanceSwitch_);
  appearance->addRow(useRow);
  themeRow_ = new SettingRow(SettingRow::Options{t.providerAppearanceTheme(), t.providerAppearanceProvided()},
                             appearance->rows());
  appearance->addRow(themeRow_);
  logoRow_ = new SettingRow(SettingRow::Options{t.providerAppearanceLogo(), t.providerAppearanceProvided()},
                            appearance->rows());
  // The provider's logo, 22 px with rounded corners, at the end of its row.
  logoPicture_ = new QLabel(logoRow_);
  logoPicture_->setObjectName(QStringLiteral("server-source-logo"));
  logoPicture_->setFixedSize(22, 22);
  logoRow_->setTrailing(logoPicture_);
  appearance->addRow(logoRow_);
  sections_->insertWidget(sections_->indexOf(subscription_) + 1, appearance_);
  // Made after the rest of the page: its switch takes its place in the keyboard order, after the
  // subscription's buttons above it.
  setTabOrder(edit_, appearanceSwitch_);
}

void ServerSourcePage::buildNodes() {
  // The card with its heading here, its list in the next turn: made and styled together they took
  // about two frames' time.
  nodeCount_ = new QLabel;
  setColorRole(nodeCount_, ColorRole::mutedForeground);
  SettingSection* nodes = section(texts().serverNodesTab(), {}, nodeCount_, content_);
  nodes_ = nodes;
  nodes_->hide();
  sections_->addWidget(nodes_);
  nodes_->ensurePolished();
}

void ServerSourcePage::buildNodeList() {
  auto* nodes = static_cast<SettingSection*>(nodes_);
  nodesEmpty_ = newKitLabel(texts().subscriptionModeNeedsRefresh(), nodes->rows());
  nodesEmpty_->setWordWrap(true);
  nodesEmpty_->setContentsMargins(16, 12, 16, 12);
  setColorRole(nodesEmpty_, ColorRole::mutedForeground);
  nodesEmpty_->hide();
  nodes->addRow(nodesEmpty_);
  nodeList_ = new LazyRowList(nodes->rows());
  nodeList_->setObjectName(QStringLiteral("server-source-nodes"));
  nodeList_->hide();
  nodes->addRow(nodeList_);
  nodesEmpty_->ensurePolished();
  nodeList_->ensurePolished();
}

SourceNodeRow* ServerSourcePage::newNodeRow() {
  // Made in the row list: a row moved there after it was made would be styled again. A row is
  // handed on to other servers as the list scrolls: a tap opens the one it shows.
  return new SourceNodeRow([this](std::int64_t id) { openServer(id); }, nodeList_);
}

bool ServerSourcePage::makeRowsAhead() {
  // As many as fill the page at the one-line height (the list starts lower, so a few are spare),
  // no more than the subscription has once its servers are known, none for a provider's.
  if (rowEstimate_ <= 0) rowEstimate_ = SourceNodeRow::oneLineHeight(font(), window()->width());
  std::size_t wanted = static_cast<std::size_t>(height() / std::max(1, rowEstimate_) + 1);
  const Nodes* known = shownNodes_ ? shownNodes_.get() : arrived_ ? arrived_->nodes.get() : nullptr;
  if (known) wanted = std::min(wanted, known->rows.size());
  const auto found = servers().state().catalog.sourcesById().find(id_);
  if (found != servers().state().catalog.sourcesById().end() && servers().providerSource(*found)) wanted = 0;
  const auto makeOne = [this] {
    SourceNodeRow* row = newNodeRow();
    // Hidden until the list binds it (made in a list not shown yet, it would be shown with the
    // list, unbound), and styled now, not in the turn the list is shown.
    row->hide();
    row->ensurePolished();
    ahead_.push_back(row);
  };
  // The rest in the next turns, so that what the user does in between is not held up.
  return !makeRowsAheadInTurn([&] { return ahead_.size() < wanted; }, makeOne);
}

void ServerSourcePage::buildEndActions() {
  // The actions under the sections are a column of the page's, at its start side as wide as the
  // widest of them, not a widget of their own. Hidden until the servers' card above them is shown,
  // so that they do not stand where that card comes.
  const AppLocalizations& t = texts();
  QWidget* bottom = content_;
  auto* bottomColumn = new QVBoxLayout;
  bottomColumn->setContentsMargins(0, 0, 0, 0);
  bottomColumn->setSpacing(12);
  bottomColumn->setAlignment(Qt::AlignLeading);
  const ServerDetailActions& act = actions();
  const std::int64_t id = id_;
  auto source = [&act, id](SourceDetailAction action) -> std::function<void()> {
    if (!act.source) return {};
    return [run = act.source, action, id] { run(action, id); };
  };
  reinstall_ = button(t.reinstallSourceAction(), QStringLiteral("server-source-reinstall"), false, true,
                      source(SourceDetailAction::reinstall), bottom);
  setVariant(reinstall_, ButtonVariant::secondary);
  std::function<void()> removeSource = source(SourceDetailAction::remove);
  if (act.removeSource) removeSource = [run = act.removeSource, id, leave = leaveLater()] { run(id, leave); };
  remove_ = button(t.deleteSourceAction(), QStringLiteral("server-source-delete"), false, true, removeSource, bottom);
  setVariant(remove_, ButtonVariant::destructive);
  reinstall_->hide();
  remove_->hide();
  bottomColumn->addWidget(reinstall_);
  bottomColumn->addWidget(remove_);
  sections_->addLayout(bottomColumn);
  reinstall_->ensurePolished();
  remove_->ensurePolished();
}

void ServerSourcePage::showLowerPart(bool provider) {
  if (!made(Part::endActions)) return;
  // A provider's subscription lists no servers; any other shows its card once its servers are
  // there, with the actions under it.
  const bool nodes = !provider && shownNodes_ != nullptr;
  if (nodes_->isHidden() == nodes) nodes_->setVisible(nodes);
  const bool ends = provider || shownNodes_ != nullptr;
  if (reinstall_->isHidden() == ends) {
    reinstall_->setVisible(ends);
    remove_->setVisible(ends);
  }
}

void ServerSourcePage::render() {
  // The page's parts are made once, at its first draw, and show each state in place.
  if (!content_) redraw();
  const AppLocalizations& t = texts();
  const ServersPageState& s = servers().state();
  const auto found = s.catalog.sourcesById().find(id_);
  const bool known = found != s.catalog.sourcesById().end();
  if (!known && !missing_) {
    missing_ = noServers(column_->parentWidget());
    column_->insertWidget(column_->indexOf(content_), missing_);
  }
  if (missing_) missing_->setVisible(!known);
  content_->setVisible(known);
  if (!known) {
    setTitle(t.prototypeSubscriptions());
    return;
  }
  const SubscriptionData& subscription = *found;
  setTitle(subscription.name);
  const bool busy = servers().sourceBusy(id_);
  const bool provider = servers().providerSource(subscription);
  const bool canAct = bool(actions().source);

  if (made(Part::subscriptionName)) nameRow_->setValue(subscription.name);
  if (made(Part::subscriptionLink)) linkRow_->setSubtitle(subscription.url);
  if (made(Part::subscriptionMode))
    modeRow_->setValue(provider ? t.subscriptionModeProviderManaged() : t.subscriptionModeAppManaged());
  if (made(Part::subscriptionButtons)) {
    const auto error = s.sourceErrors.find(id_);
    if (error != s.sourceErrors.end() && !error_) buildError();
    if (error_) {
      error_->setVisible(error != s.sourceErrors.end());
      if (error != s.sourceErrors.end()) setKitText(error_, error->second);
    }
    // Every state of the holder (a latency batch among them) draws the page again: the button is
    // laid out again only when it changes between its icon and its indicator.
    if (update_->isBusy() != busy) update_->setBusy(busy);
    update_->setEnabled(!busy && canAct);
    edit_->setEnabled(!busy && canAct);
  }
  // The card is whole: shown, with what the state says, in the turn after its buttons were made.
  if (made(Part::extras) && subscription_->isHidden()) subscription_->show();
  if (reinstall_) {
    reinstall_->setEnabled(!busy && canAct);
    remove_->setEnabled(!busy && canAct);
  }

  if (made(Part::extras)) {
    const bool profile = SubscriptionBrand::readColorProfile(subscription.colorProfile).has_value();
    // The logo row stands for the picture the provider sent, not for its address.
    const QByteArray logoData = subscription.profileLogoData.value_or(QByteArray());
    const bool logo = !logoData.isEmpty();
    // Most subscriptions set neither: the section is made the first time it has something to show.
    if ((profile || logo) && !appearance_) buildAppearance();
    if (appearance_) {
      if (logo && logoData != shownLogo_) {
        shownLogo_ = logoData;
        logoPicture_->setPixmap(roundedLogo(logoData, 22, 4, devicePixelRatioF()));
      }
      appearance_->setVisible(profile || logo);
      appearanceSwitch_->showValue(subscription.appearanceEnabled, bool(actions().setAppearanceEnabled));
      themeRow_->setVisible(profile);
      logoRow_->setVisible(logo);
    }
    showPlan(SubscriptionUserInfo::fromSubscription(subscription));
  }

  showLowerPart(provider);
  if (!provider && (!requested_ || !requested_->sameSnapshot(s.catalog))) {
    // A new snapshot: the subscription's servers are picked out again off the UI thread.
    requested_ = s.catalog;
    const ServerCatalog catalog = s.catalog;
    const std::int64_t id = id_;
    const int estimate = SourceNodeRow::oneLineHeight(font(), window()->width());
    build_->request([catalog, id, estimate] {
      BuiltNodes built{std::make_shared<const Nodes>(Nodes{catalog, serversOf(catalog, id)}), RowOffsets(), estimate};
      built.offsets.reset(static_cast<int>(built.nodes->rows.size()), [estimate](int) { return estimate; });
      return built;
    });
  }
}

void ServerSourcePage::showPlan(const std::optional<SubscriptionUserInfo>& info) {
  if (plan_ && info == planInfo_) return;
  if (plan_) plan_->deleteLater();
  plan_ = nullptr;
  planInfo_ = info;
  if (!info) return;
  SettingSection* plan = section(QString(), {}, nullptr, content_);
  plan_ = plan;
  plan->addRow(new SubscriptionPackageDetails(texts(), *info, id_, QDateTime::currentDateTime(), plan->rows()));
  // Under the subscription and the provider's appearance, above the servers.
  sections_->insertWidget(sections_->indexOf(appearance_ ? appearance_ : subscription_) + 1, plan_);
}

bool ServerSourcePage::nodesCurrent() const {
  return shownNodes_ && shownNodes_->catalog.sameSnapshot(servers().state().catalog);
}

void ServerSourcePage::showNodes(BuiltNodes built) {
  if (!made(Part::endActions)) {
    // The list came before the parts that show it were made: it is shown once they are.
    arrived_ = std::move(built);
    return;
  }
  // A list kept for the turn after the last part is older than this one.
  arrived_.reset();
  const bool otherRows = !shownNodes_ || !shownNodes_->rows.sameView(built.nodes->rows);
  shownNodes_ = std::move(built.nodes);
  const std::size_t count = shownNodes_->rows.size();
  setKitText(nodeCount_, texts().prototypeServerCount(static_cast<std::int64_t>(count)));
  nodesEmpty_->setVisible(count == 0);
  nodeList_->setVisible(count > 0);
  const auto found = servers().state().catalog.sourcesById().find(id_);
  showLowerPart(found != servers().state().catalog.sourcesById().end() && servers().providerSource(*found));
  if (!otherRows) return;
  LazyRows lazy;
  lazy.count = static_cast<int>(count);
  lazy.create = [this](int) -> QWidget* {
    // The rows made ahead first, styled already.
    if (ahead_.empty()) return newNodeRow();
    SourceNodeRow* row = ahead_.back();
    ahead_.pop_back();
    return row;
  };
  lazy.bind = [this](QWidget* widget, int index) {
    const auto at = static_cast<std::size_t>(index);
    const ServerDisplay display = shownNodes_->rows.displayAt(at);
    // A provider's configuration shows the provider's mark, any other server a server.
    static_cast<SourceNodeRow*>(widget)->setFacts(
        {shownNodes_->rows.idAt(at), display.name, display.protocol, display.type == QLatin1String("Remnawave")});
  };
  lazy.estimatedHeight = built.estimate;
  lazy.offsets = std::move(built.offsets);
  // The rows in sight are made when the list arrives; those of the margins around the sight in
  // the idle turns after it, so that the arrival stays one short turn.
  if (count > 0) lazy.spares.push_back({0, lazy.estimatedHeight, lazy.count});
  nodeList_->setRows(std::move(lazy));
}

SourceNodeRow* ServerSourcePage::nodeRow(std::int64_t id) const {
  if (!nodeList_) return nullptr;
  for (const int index : nodeList_->boundRows()) {
    auto* row = static_cast<SourceNodeRow*>(nodeList_->widgetAt(index));
    if (row->facts().id == id) return row;
  }
  return nullptr;
}

void ServerSourcePage::openServer(std::int64_t id) {
  ServersController* controller = &servers();
  const auto actionsCopy = std::make_shared<const ServerDetailActions>(actions());
  launch(this, QStringLiteral("Open server details"), [this, controller, actionsCopy, id]() -> QCoro::Task<void> {
    co_await ui().push(serverResourceRoute(), ServerResourceParams{controller, id, false, actionsCopy});
  });
}

}  // namespace tovik
