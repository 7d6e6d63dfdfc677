/*
 * Draws the scrolling list of subscriptions, one card each, or a single card with a hint when
 * there is none to show. A state change of the holder or the event bus runs a redraw, which
 * filters the subscriptions by the search text, reuses the cards by subscription id and hands each
 * its current data. Server counts are requested separately for each new catalogue snapshot and
 * cause another redraw when they arrive. A card keeps only the holder and an id and looks the
 * subscription up again on a click, so actions start from the current data.
 */
#include "pages/servers/sources/server_sources_view.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "pages/shared/retire_widget.h"
#include "pages/shared/controls/accessible_control.h"
#include "core/async/launch.h"
#include "pages/servers/rows/text_roles.h"
#include "pages/servers/servers_controller.h"
#include "pages/servers/sources/source_filter.h"
#include "pages/shared/app_dialog.h"
#include "pages/servers/usage/subscription_package_summary.h"
#include "service/servers/subscription/subscription_user_info.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/app_palette.h"
#include "service/shared/event_bus/app_event_bus.h"

namespace tovik {

namespace {

constexpr int kSectionGap = 16;

// Created without a parent; the widget whose layout takes the button becomes its owner.
QPushButton* outlineButton(const QString& name) {
  auto* button = new QPushButton;
  button->setObjectName(name);
  setVariant(button, ButtonVariant::outline);
  return button;
}

// Plain text is forced because these labels show subscription names and error texts, which Qt
// could otherwise take for rich text.
QLabel* textLabel(TextToken token, ColorRole color) {
  auto* label = new QLabel;
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  setTextRoles(label, token, color);
  return label;
}

// The servers of each subscription among the catalogue's, read from the rows' chunks.
std::map<std::int64_t, int> countBySubscription(const ServerCatalog& catalog) {
  // Rows with the subscription ids 3, 3 and 5 give {3: 2, 5: 1}. A subscription without servers
  // gets no entry, which redraw reads as zero.
  std::map<std::int64_t, int> counts;
  const ServerList& servers = catalog.servers();
  // The row storage can be null, and the loop below dereferences it.
  if (!servers.rows()) return counts;
  // Positions index the shared row storage, and locate turns each into a chunk and an offset, so
  // the rows are read in place.
  for (const std::uint32_t at : servers.positions()) {
    const auto [chunk, offset] = servers.rows()->locate(at);
    ++counts[chunk->rows[offset].subId];
  }
  return counts;
}

// The dialog the view stands in, closed before what it opens is shown, so that nothing opens
// behind it (the action then runs bound to the holder, not to the closed dialog); and before a
// failed update's error dialog.
std::function<void()> closerOf(QWidget* inDialog) {
  // The QPointer turns null when the widget is destroyed, so the closer can be kept through a long
  // update and does nothing if the widget has gone by then.
  return [dialog = QPointer<QWidget>(inDialog)] {
    if (dialog) AppDialog::pop(dialog);
  };
}

}  // namespace

// "Subscriptions" with "No matching results" and "Clear", or "No servers yet" and "Add subscription".
class SourcesEmptySection : public QFrame {
 public:
  explicit SourcesEmptySection(ServersController* controller) : controller_(controller) {
    setObjectName(QStringLiteral("sources-empty"));
    setKitRole(this, KitRole::card);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(10);
    title_ = textLabel(TextToken::sectionTitle, ColorRole::foreground);
    message_ = textLabel(TextToken::dialogBody, ColorRole::mutedForeground);
    // The name, the label and the other texts stay empty until showSearching fills them in.
    action_ = outlineButton(QString());
    column->addWidget(title_);
    column->addWidget(message_);
    auto* line = new QHBoxLayout;
    line->addWidget(action_);
    line->addStretch(1);
    column->addLayout(line);
    connect(action_, &QPushButton::clicked, this, [this] {
      if (!controller_) return;
      // One button serves both cases: it clears the search when a search hid the subscriptions,
      // and otherwise leaves the dialog to add servers.
      if (searching_) {
        controller_->searchChanged(QString());
      } else {
        closerOf(this)();
        launch(controller_.data(), QStringLiteral("Add servers"), controller_->addServers());
      }
    });
  }

  // Sets the mode the click handler reads together with the texts, so the label and the effect of
  // the button cannot drift apart.
  void showSearching(bool searching) {
    searching_ = searching;
    const AppLocalizations& t = controller_->texts();
    setKitText(title_, t.prototypeSubscriptions());
    setKitText(message_, searching ? t.prototypeNoMatchingSubscriptions() : t.prototypeNoServersYet());
    const QString label = searching ? t.prototypeClear() : t.prototypeAddSubscription();
    setKitText(action_, label);
    action_->setAccessibleName(label);
    // The object name follows the present action, so a lookup by name finds the button only in the
    // matching mode.
    action_->setObjectName(searching ? QStringLiteral("sources-clear-search") : QStringLiteral("sources-add"));
  }

 private:
  QPointer<ServersController> controller_;
  bool searching_ = false;
  QLabel* title_ = nullptr;
  QLabel* message_ = nullptr;
  QPushButton* action_ = nullptr;
};

// A subscription's section: a card that opens the details page when tapped anywhere its
// buttons do not take the tap.
class SourceSection : public QFrame {
 public:
  // Builds the widgets without their texts; redraw calls showSource right after creating a
  // section. Object names use the id, which stays the same when a subscription is renamed.
  SourceSection(ServersController* controller, std::int64_t id) : controller_(controller), id_(id) {
    setObjectName(QStringLiteral("source-section-") + QString::number(id));
    setKitRole(this, KitRole::card);
    setCursor(Qt::PointingHandCursor);
    // A button, named by the subscription, that opens its details.
    setAccessibleControl(this, AccessibleControl::button([this] { open(); }));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(6);

    // The title line: name, subtitle, and the status at the end.
    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    name_ = textLabel(TextToken::sectionTitle, ColorRole::foreground);
    subtitle_ = textLabel(TextToken::serverDetail, ColorRole::mutedForeground);
    titles->addWidget(name_);
    titles->addWidget(subtitle_);
    head->addLayout(titles, 1);
    // The indicator and the status badge share the end of the title line, and showSource makes
    // exactly one of them visible.
    progress_ = new ButtonProgressIndicator(16);
    head->addWidget(progress_, 0, Qt::AlignTop);
    status_ = new QLabel;
    setTextStyle(status_, TextToken::metadata);
    head->addWidget(status_, 0, Qt::AlignTop);
    column->addLayout(head);

    count_ = textLabel(TextToken::serverDetail, ColorRole::foreground);
    column->addWidget(count_);
    // What is left and when it ends, on the provider's info colour when it sets one.
    usage_ = new SubscriptionPackageSummary;
    column->addWidget(usage_, 0, Qt::AlignLeading);
    error_ = textLabel(TextToken::serverDetail, ColorRole::destructive);
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(error_);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    update_ = outlineButton(QStringLiteral("source-update-") + QString::number(id));
    // The closer is passed on uncalled: the dialog stays open during the update and closes only
    // when a failure needs its own error dialog. A subscription that has gone since the last
    // redraw makes the click do nothing.
    connect(update_, &QPushButton::clicked, this, [this] {
      if (const std::optional<SubscriptionData> source = shown())
        launch(controller_.data(), QStringLiteral("Update subscription"),
               controller_->sourceAction(*source, SourceAction::update, closerOf(this)));
    });
    actions->addWidget(update_);
    actions->addStretch(1);
    more_ = new QToolButton;
    more_->setObjectName(QStringLiteral("source-more-") + QString::number(id));
    more_->setAutoRaise(true);
    more_->setIconSize(QSize(20, 20));
    connect(more_, &QToolButton::clicked, this, [this] { open(); });
    actions->addWidget(more_);
    column->addLayout(actions);
  }

  // Expects a live holder, which redraw checks beforehand. An absent count means that nothing has
  // been counted yet and hides the line, while a count of 0 is shown.
  void showSource(const SubscriptionData& source, std::optional<int> count) {
    const AppLocalizations& t = controller_->texts();
    const ServersPageState& s = controller_->state();
    const bool busy = controller_->sourceBusy(source.id);
    AppEventBus* bus = controller_->eventBus();
    // The downloading flag belongs to the whole bus, so it is combined with this subscription's
    // own busy state. If only subscription 3 is busy during a download, 3 shows the indicator and
    // 5 keeps its badge.
    const bool downloading = bus && bus->state().downloading;
    const auto error = s.sourceErrors.find(source.id);
    const bool failed = error != s.sourceErrors.end();
    const bool provider = controller_->providerSource(source);
    const QString id = QString::number(source.id);

    setKitValue(name_, source.name);
    setAccessibleName(source.name);
    const QString mode = provider ? t.subscriptionModeProviderManaged() : t.subscriptionModeAppManaged();
    setKitText(subtitle_, mode + QStringLiteral(" · ") + controller_->sourceCheckedLabel(source.timestamp));
    // The status at the end: a progress indicator while it downloads, else the badge. Only what
    // shows carries its name.
    const bool progress = busy && downloading;
    progress_->setVisible(progress);
    progress_->setObjectName(progress ? QStringLiteral("source-progress-") + id : QString());
    status_->setVisible(!progress);
    status_->setObjectName(progress ? QString() : QStringLiteral("source-status-") + id);
    // The badge depends only on whether an error is stored for this subscription, not on the time
    // of its last check.
    setKitText(status_, failed ? t.resultFailed() : t.prototypeUpdated());
    setKitRole(status_, failed ? KitRole::errorBadge : KitRole::neutralBadge);

    count_->setVisible(count.has_value());
    if (count) setKitText(count_, provider ? t.providerConfigurationCount(*count) : t.prototypeServerCount(*count));
    const std::optional<SubscriptionUserInfo> info = SubscriptionUserInfo::fromSubscription(source);
    usage_->setObjectName(QStringLiteral("source-package-") + id);
    if (info) usage_->setUsage(t, *info, source.id, std::nullopt, true, true, controller_->clockNow());
    // The text is read after setUsage has refreshed it, as usage data may still yield nothing to
    // show. Without usage data the summary is hidden whatever text it had before.
    usage_->setVisible(info.has_value() && !usage_->text().isEmpty());
    error_->setVisible(failed);
    error_->setObjectName(failed ? QStringLiteral("source-error-") + id : QString());
    // The iterator may be dereferenced only when an error was found; otherwise it is the end of
    // the map.
    if (failed) setKitText(error_, error->second);

    setKitText(update_, t.prototypeCheckForUpdates());
    update_->setAccessibleName(t.prototypeCheckForUpdates());
    // Disabled while any action holds this subscription, whether or not something is downloading.
    update_->setEnabled(!busy);
    // The icon is set on every redraw with the current layout direction, so the chevron follows a
    // change to or from a right-to-left language.
    more_->setIcon(kitThemeIcon(KitGlyph::chevron, &AppPalette::mutedForeground,
                                QGuiApplication::layoutDirection() == Qt::RightToLeft));
    const QString moreLabel = t.prototypeMoreActions() + QStringLiteral(": ") + source.name;
    setKitToolTip(more_, t.prototypeMoreActions() + QStringLiteral(": ") + isolatedRun(source.name));
    more_->setAccessibleName(moreLabel);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Qt sends the release to the widget that took the press even when the pointer has left it, so
    // the position check lets the user cancel by dragging off the card.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
      event->accept();
      open();
      return;
    }
    QFrame::mouseReleaseEvent(event);
  }

 private:
  // The subscription as the holder has it now.
  std::optional<SubscriptionData> shown() const {
    // The holder can be destroyed before this widget. The lookup returns a copy, so the caller's
    // data does not change when the holder replaces its catalogue.
    if (!controller_) return std::nullopt;
    const auto& sources = controller_->state().catalog.sourcesById();
    const auto it = sources.constFind(id_);
    return it == sources.constEnd() ? std::nullopt : std::optional<SubscriptionData>(*it);
  }
  // Used by a tap on the card, the chevron button and the accessible action. The subscription is
  // looked up before the dialog closes, so one that has gone leaves the dialog open.
  void open() {
    if (const std::optional<SubscriptionData> source = shown()) {
      closerOf(this)();
      launch(controller_.data(), QStringLiteral("Subscription details"), controller_->openSourceDetails(*source));
    }
  }

  QPointer<ServersController> controller_;
  std::int64_t id_;
  QLabel* name_ = nullptr;
  QLabel* subtitle_ = nullptr;
  ButtonProgressIndicator* progress_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* count_ = nullptr;
  SubscriptionPackageSummary* usage_ = nullptr;
  QLabel* error_ = nullptr;
  QPushButton* update_ = nullptr;
  QToolButton* more_ = nullptr;
};

ServerSourcesView::ServerSourcesView(ServersController& controller, QWidget* parent)
    : QWidget(parent), controller_(&controller) {
  setObjectName(QStringLiteral("server-sources"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea;
  scroll_->setFrameShape(QFrame::NoFrame);
  // The list takes the width of the viewport, which lets its labels wrap; with the horizontal bar
  // switched off, wider content would be cut off.
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->viewport()->setAutoFillBackground(false);
  column->addWidget(scroll_);
  list_ = new QWidget;
  list_->setObjectName(QStringLiteral("server-sources-list"));
  column_ = new QVBoxLayout(list_);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(kSectionGap);
  empty_ = new SourcesEmptySection(&controller);
  // The empty card stays at index 0 and the stretch stays last. redraw relies on this: two
  // sections take the indexes 1 and 2, and the stretch moves to 3.
  column_->addWidget(empty_);
  column_->addStretch(1);
  scroll_->setWidget(list_);
  // Has to exist before the first redraw below, which already requests a count.
  count_ = std::make_unique<LatestBuild<std::shared_ptr<const Counts>>>(
      this, QStringLiteral("Count the subscriptions' servers"), [this](std::shared_ptr<const Counts> counts) {
        counts_ = std::move(counts);
        redraw();
      });
  connect(&controller, &PageCubitBase::stateChanged, this, &ServerSourcesView::redraw);
  if (AppEventBus* bus = controller.eventBus())
    connect(bus, &AppEventBus::stateChanged, this, &ServerSourcesView::redraw);
  // The signals report later changes only, so the present state is drawn once here.
  redraw();
}

ServerSourcesView::~ServerSourcesView() = default;

// True only when the counts that arrived belong to the catalogue the holder has now; while a newer
// one is being counted, the old counts are still drawn but this is false.
bool ServerSourcesView::countsCurrent() const {
  return controller_ && counts_ && counts_->catalog.sameSnapshot(controller_->state().catalog);
}

// Asks for the full height of the list, and adds the width of the vertical bar so that the bar
// does not take room from the cards.
QSize ServerSourcesView::sizeHint() const {
  const QSize list = list_->sizeHint();
  return {list.width() + scroll_->verticalScrollBar()->sizeHint().width(), list.height()};
}

void ServerSourcesView::redraw() {
  if (!controller_) return;
  const ServersPageState& s = controller_->state();
  // Remembers the catalogue last requested, not the one last counted, so redraws caused by a
  // search or a pending key do not start the same count again.
  if (!counting_ || !counting_->sameSnapshot(s.catalog)) {
    counting_ = s.catalog;
    // The build gets its own copy of the catalogue, because `s` refers to state that can change
    // before the count runs.
    const ServerCatalog catalog = s.catalog;
    count_->request([catalog] {
      return std::make_shared<const Counts>(Counts{catalog, countBySubscription(catalog)});
    });
  }
  const std::vector<SubscriptionData> shown = matchingSources(s.catalog.sources(), s.serverSearchQuery);
  empty_->setVisible(shown.empty());
  // A search text of spaces only counts as no search, so the card then offers to add a
  // subscription rather than to clear the search.
  if (shown.empty()) empty_->showSearching(!s.serverSearchQuery.trimmed().isEmpty());
  // Each subscription keeps its section; new ones get one, and those gone or filtered out go.
  std::map<std::int64_t, SourceSection*> kept;
  int place = 1;  // after the empty section
  for (const SubscriptionData& source : shown) {
    SourceSection* section = nullptr;
    // A reused section leaves the old map, so what remains there at the end is no longer shown.
    // With sections 3 and 5 and the subscriptions 5 and 8 to show, 5 is kept, 8 is created and 3
    // is retired.
    if (const auto found = sections_.find(source.id); found != sections_.end()) {
      section = found->second;
      sections_.erase(found);
    } else {
      section = new SourceSection(controller_.data(), source.id);
    }
    // A new section has index -1 and is inserted; one already in its place is left alone. In the
    // example above 5 moves from index 2 to 1 and 8 goes in at 2, which pushes 3 behind them.
    if (column_->indexOf(section) != place) {
      column_->removeWidget(section);
      column_->insertWidget(place, section);
    }
    ++place;
    // Until a new catalogue is counted, the last counts stand.
    std::optional<int> count;
    if (counts_) {
      const auto it = counts_->bySubscription.find(source.id);
      // Once counts exist, a missing entry means zero servers. Before that the optional stays
      // empty and the section hides its count line.
      count = it == counts_->bySubscription.end() ? 0 : it->second;
    }
    section->showSource(source, count);
    kept[source.id] = section;
  }
  for (const auto& [id, section] : sections_) retireWidget(section);
  sections_ = std::move(kept);
  // The size hint depends on the sections just added or removed, so the surrounding layout is told
  // to ask for it again.
  updateGeometry();
}

}  // namespace tovik
