#include "pages/connect/routing/exit_picker/server_exit_picker_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "pages/shared/kept_height_label.h"
#include "pages/connect/routing/shared/routing_choice_row.h"
#include "pages/connect/routing/shared/routing_cards.h"
#include "pages/connect/routing/shared/routing_page_frame.h"
#include "pages/servers/server_load_state.h"
#include "pages/servers/worker_texts.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/dialog_surface.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/rows/lazy_row_list.h"
#include "pages/shared/start_aligned_label.h"
#include "pages/shared/widgets/form_actions.h"
#include "pages/theme/style_roles.h"

namespace tovik {

namespace {

constexpr int kExitPickerWidth = 816;
constexpr int kExitActionsWidth = 760;
constexpr int kChoiceRowHeight = 56;
const char* const kServerIdProperty = "finalExitServerId";

enum RowKind { headerKind = 0, serverKind = 1 };

// A group's heading in the list, wrapped at the list's width. The list gives it its width and
// takes its height for that width, never its smallest size: a wrapped label lays its text out
// at several widths to find that size, again for every group name it shows, and that was most
// of the time the list took to arrive.
class GroupHeading : public KeptHeightLabel {
 public:
  explicit GroupHeading(QWidget* parent) : KeptHeightLabel(parent) {}
  QSize minimumSizeHint() const override { return {0, 0}; }
};

// The note under the choices, as the kit's wrapped label is made, keeping its heights.
QLabel* noteLabel(const QString& text, QWidget* parent) {
  auto* label = new KeptHeightLabel(parent);
  setKitText(label, text);
  label->setWordWrap(true);
  setTextStyle(label, TextToken::routingRowDescription);
  setColorRole(label, ColorRole::mutedForeground);
  return label;
}

}  // namespace

ServerExitPickerPage::ServerExitPickerPage(AppDatabase& database, ConnectionCoordinator& coordinator,
                                           ServerExitPickerParams params, AppEventBus* bus,
                                           std::chrono::milliseconds catalogWindow, QWidget* parent)
    : PageHost(parent) {
  setObjectName(QStringLiteral("server-final-exit-picker"));
  const AppLocalizations& t = texts();
  auto made =
      std::make_unique<ServerExitPickerController>(database, coordinator, std::move(params), ui(), bus, catalogWindow);
  auto* cancel = newKitCancelButton(QStringLiteral("final-exit-cancel"));
  cancel_ = cancel;
  connect(cancel, &QPushButton::clicked, this, [this] { ui().pop(); });
  done_ = newKitButton(t.prototypeDone());
  done_->setAccessibleName(t.prototypeDone());
  done_->setObjectName(QStringLiteral("final-exit-done"));
  connect(done_, &QPushButton::clicked, this, [this] { holder().complete(); });
  auto* activity = new AppActivityIndicator(true, true);
  const RoutingPageFrame frame = buildRoutingPageFrame(this, t.prototypeVpnFinalExit(), nullptr, kExitPickerWidth,
                                                       {cancel, done_}, kExitActionsWidth, {activity});
  load_ = new ServerLoadState(
      nullptr, [this] { holder().initialize(); }, frame.bodyParent);
  frame.bodyColumn->insertWidget(0, load_);

  // The card is made in the idle turns after the first frame, which shows the frame and the wait.
  // Each step waits for a zero timer rather than a queued call: queued calls run back to back
  // with the frame's drawing before the event loop looks at its timers and input, so the card's
  // first part was made in the turn of the first frame and its last two in one turn.
  steps_ = new QTimer(this);
  steps_->setSingleShot(true);
  connect(steps_, &QTimer::timeout, this, [this] { std::exchange(nextStep_, nullptr)(); });
  inNextTurn([this] { buildCardTop(); });
  build_ = std::make_unique<LatestBuild<BuiltRows>>(this, QStringLiteral("List the final exits"),
                                                    [this](BuiltRows built) { showRows(std::move(built)); });
  host(std::move(made));
  // The catalogue is followed once the page has been drawn.
  QTimer::singleShot(0, this, [this] { holder().initialize(); });
}

void ServerExitPickerPage::inNextTurn(std::function<void()> step) {
  nextStep_ = std::move(step);
  steps_->start(0);
}

void ServerExitPickerPage::buildCardTop() {
  const AppLocalizations& t = texts();
  // The card is made in its place in the frame, each part with its parent: a part moved to
  // another parent is styled again with everything it holds, and moving the finished card into
  // the frame took longer than a frame. Every part of the card stays across draws and shows each
  // state in place. Until it is handed to the frame it is hidden, as a new child of a shown widget.
  card_ = new RoutingCard(load_);
  RoutingChoiceRow::Options none;
  none.icon = KitGlyph::globe;
  none.key = QStringLiteral("final-exit-none");
  none_ = new RoutingChoiceRow(none, card_);
  connect(none_, &QAbstractButton::clicked, this, [this] { holder().selectDraft(std::nullopt); });
  card_->addWidget(none_);
  auto* searchRow = new QWidget(card_);
  auto* searchLine = new QHBoxLayout(searchRow);
  searchLine->setContentsMargins(18, 4, 18, 4);
  searchLine->setSpacing(10);
  auto* searchIcon = new QLabel(searchRow);
  searchIcon->setPixmap(kitThemeIcon(KitGlyph::search, &AppPalette::mutedForeground).pixmap(18, 18));
  searchLine->addWidget(searchIcon);
  search_ = new RoutingSearchField(
      t.prototypeSearchSubscriptionsServers(), t.prototypeSearchServers(),
      [this](QString text) { holder().searchChanged(text); }, searchRow);
  search_->setObjectName(QStringLiteral("final-exit-search"));
  searchLine->addWidget(search_, 1);
  card_->addWidget(searchRow);
  // Styled in this turn, hidden, rather than in the one that shows it.
  card_->ensurePolished();
  inNextTurn([this] { buildCardList(); });
}

void ServerExitPickerPage::buildCardList() {
  const AppLocalizations& t = texts();
  list_ = new LazyRowList(card_);
  list_->setObjectName(QStringLiteral("final-exit-rows"));
  card_->addWidget(list_);
  noMatch_ =
      kitLabel(t.prototypeNoMatchingServers(), TextToken::routingRowDescription, ColorRole::mutedForeground, card_);
  noMatch_->setObjectName(QStringLiteral("final-exit-no-match"));
  noMatch_->setAlignment(Qt::AlignCenter);
  noMatch_->setContentsMargins(18, 16, 18, 16);
  noMatch_->hide();
  card_->addWidget(noMatch_);
  auto* note = new QWidget(card_);
  auto* noteLine = new QHBoxLayout(note);
  noteLine->setContentsMargins(18, 12, 18, 14);
  auto* icon = new QLabel(note);
  icon->setPixmap(kitThemeIcon(KitGlyph::info, &AppPalette::mutedForeground).pixmap(18, 18));
  noteLine->addWidget(icon, 0, Qt::AlignTop);
  noteLine->addWidget(noteLabel(t.prototypeFinalExitSelectionNote(), note), 1);
  card_->addWidget(note);
  // The card was styled already: its new parts are styled on their own, in this turn.
  list_->ensurePolished();
  noMatch_->ensurePolished();
  note->ensurePolished();
  inNextTurn([this] { showCard(); });
}

void ServerExitPickerPage::showCard() {
  load_->setChild(card_);
  cardShown_ = true;
  // Made after the actions: the choices come before them in the keyboard order, as on the page.
  setTabOrder(search_, cancel_);
  setTabOrder(cancel_, done_);
  render();
  if (pending_) showRows(*std::exchange(pending_, std::nullopt));
  // The rows of the list's first screen are made in the next idle turns, while the servers are
  // read.
  ahead_ = new QTimer(this);
  ahead_->setSingleShot(true);
  connect(ahead_, &QTimer::timeout, this, [this] { makeRowsAhead(); });
  ahead_->start(0);
}

void ServerExitPickerPage::makeRowsAhead() {
  // Once the list has made rows of its own, it keeps and reuses them.
  if (list_->widgetCount() > 0) return;
  // The rows that fill the window at the least row height, and a heading for the first group.
  const std::size_t wanted = static_cast<std::size_t>(window()->height() / kChoiceRowHeight + 1);
  const auto makeOne = [this] {
    const bool heading = headingsAhead_.empty();
    QWidget* row = newRow(heading);
    // Hidden until the list binds it (made in a list not shown yet, it would be shown with the
    // list, unbound), and styled now, not in the turn the list arrives.
    row->hide();
    row->ensurePolished();
    (heading ? headingsAhead_ : rowsAhead_).push_back(row);
  };
  if (makeRowsAheadInTurn([&] { return headingsAhead_.empty() || rowsAhead_.size() < wanted; }, makeOne)) {
    // The rest in the next turn: what the user does in between is not held up.
    ahead_->start(0);
  }
}

ServerExitPickerPage::~ServerExitPickerPage() = default;

void ServerExitPickerPage::render() {
  const ServerExitPickerState& s = holder().state();
  const AppLocalizations& t = texts();
  done_->setEnabled(holder().canFinish());
  load_->setLoad(s.ready, s.failed, nullptr);
  if (!cardShown_) {
    // The card is not shown yet; the list is asked for already.
    requestRows();
    return;
  }
  RoutingChoiceRow::Options none = none_->options();
  none.title = t.prototypeNoAdditionalExit();
  none.detail = t.prototypeEntryConnectsDirectly();
  none.selected = !s.selectedId;
  none.enabled = !s.busy;
  none_->setOptions(none);
  requestRows();
  // The choice, the phase: only the rows in sight draw them.
  list_->rebindVisible();
}

void ServerExitPickerPage::requestRows() {
  const ServerExitPickerState& s = holder().state();
  const AppLocalizations& t = texts();
  // Until the servers are read the catalogue is empty, and its list would only be laid out (its
  // note that no server matches among it) under the wait, to be replaced when they come.
  if (!s.ready) return;
  if (!requested_ || !requested_->first.sameSnapshot(s.catalog) || requested_->second != s.query) {
    // A new snapshot or search text: the groups are made again off the UI thread.
    requested_ = std::make_pair(s.catalog, s.query);
    const ServerCatalog catalog = s.catalog;
    const QString query = s.query;
    const std::shared_ptr<const AppLocalizations> workerCopy = workerTexts(t);
    build_->request([catalog, query, workerCopy] {
      BuiltRows built{std::make_shared<const ExitPickerRows>(buildExitPickerRows(catalog, query, *workerCopy)), {}};
      built.offsets.reset(static_cast<int>(built.rows->items.size()), [](int) { return kChoiceRowHeight; });
      return built;
    });
  }
}

bool ServerExitPickerPage::listCurrent() const {
  const ServerExitPickerState& s = holder().state();
  return rows_ && rows_->catalog.sameSnapshot(s.catalog) && rows_->query == s.query;
}

void ServerExitPickerPage::showRows(BuiltRows built) {
  if (!cardShown_) {
    // Shown once the card is made.
    pending_ = std::move(built);
    return;
  }
  // Other search results are other rows: their heights are measured again as they come in sight.
  const bool otherRows = !rows_ || rows_->query != built.rows->query;
  rows_ = std::move(built.rows);
  noMatch_->setVisible(rows_->groups.empty());
  LazyRows lazy;
  lazy.count = static_cast<int>(rows_->items.size());
  lazy.kind = [this](int index) { return rows_->header(static_cast<std::size_t>(index)) ? headerKind : serverKind; };
  lazy.create = [this](int index) { return create(index); };
  lazy.bind = [this](QWidget* widget, int index) { bind(widget, index); };
  lazy.estimatedHeight = kChoiceRowHeight;
  lazy.offsets = std::move(built.offsets);
  // Choices for the margins around the sight are made in the idle turns after the rows in sight.
  for (std::size_t index = 0; index < rows_->items.size(); ++index) {
    if (rows_->header(index)) continue;
    lazy.spares.push_back({static_cast<int>(index), kChoiceRowHeight, lazy.count});
    break;
  }
  if (otherRows) list_->forgetHeights();
  list_->setRows(std::move(lazy));
}

QWidget* ServerExitPickerPage::create(int index) {
  std::vector<QWidget*>& ahead = rows_->header(static_cast<std::size_t>(index)) ? headingsAhead_ : rowsAhead_;
  if (!ahead.empty()) {
    QWidget* row = ahead.back();
    ahead.pop_back();
    return row;
  }
  return newRow(rows_->header(static_cast<std::size_t>(index)));
}

QWidget* ServerExitPickerPage::newRow(bool heading) {
  if (heading) {
    auto* header = new GroupHeading(list_);
    header->setWordWrap(true);
    setTextStyle(header, TextToken::routingSelectionGroup);
    setColorRole(header, ColorRole::mutedForeground);
    header->setContentsMargins(18, 12, 18, 4);
    return header;
  }
  // Made in the row list: a row moved there after it was made would be styled again.
  auto* choice = new RoutingChoiceRow({}, list_);
  // A row is handed on to other servers as the list scrolls: the press reads the server it shows.
  connect(choice, &QAbstractButton::clicked, this, [this, choice] {
    const QVariant id = choice->property(kServerIdProperty);
    if (id.isValid()) holder().selectDraft(id.toLongLong());
  });
  return choice;
}

void ServerExitPickerPage::bind(QWidget* widget, int index) {
  const auto at = static_cast<std::size_t>(index);
  if (rows_->header(at)) {
    setKitValue(static_cast<QLabel*>(widget), rows_->groupAt(at).name.toUpper());
    return;
  }
  const ServerExitPickerState& s = holder().state();
  // The row as the holder's current snapshot has it (a newer one than the list's, while the
  // list is being made again).
  CoreConfigData row = rows_->rowAt(at);
  if (!rows_->catalog.sameSnapshot(s.catalog)) {
    if (std::optional<CoreConfigData> current = s.catalog.server(row.id)) row = std::move(*current);
  }
  RoutingChoiceRow::Options options;
  options.icon = KitGlyph::network;
  options.title = holder().displayName(row);
  options.titleIsName = true;
  options.detail = holder().subtitle(row);
  options.selected = s.selectedId == row.id;
  options.enabled = !s.busy && holder().canSelect(row);
  options.key = QStringLiteral("final-exit:") + QString::number(row.id);
  auto* choice = static_cast<RoutingChoiceRow*>(widget);
  choice->setProperty(kServerIdProperty, QVariant::fromValue<qlonglong>(row.id));
  choice->setOptions(std::move(options));
}

RoutingChoiceRow* ServerExitPickerPage::row(std::int64_t id) const {
  if (!list_) return nullptr;
  for (const int index : list_->boundRows()) {
    QWidget* widget = list_->widgetAt(index);
    if (widget->property(kServerIdProperty).toLongLong() == id && !rows_->header(static_cast<std::size_t>(index)))
      return static_cast<RoutingChoiceRow*>(widget);
  }
  return nullptr;
}

RoutingChoiceRow* ServerExitPickerPage::showRow(std::int64_t id) {
  if (!rows_) return nullptr;
  for (std::size_t index = 0; index < rows_->items.size(); ++index) {
    if (rows_->header(index) || rows_->rowAt(index).id != id) continue;
    list_->ensureVisible(static_cast<int>(index));
    return row(id);
  }
  return nullptr;
}

}  // namespace tovik
