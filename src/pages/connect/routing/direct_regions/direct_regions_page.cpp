/*
 * Builds the region picker's card and redraws it from the controller's state. The constructor
 * creates the widgets, hands over the controller and starts the load; from then on typing and
 * presses call the controller, and render copies the resulting state into the widgets. Rows find
 * their region by index in visible_, so render refills that list before giving the lazy list new
 * rows. listed_ remembers the codes and query behind it, which tells a new list from a mere change
 * of choice.
 */
#include "pages/connect/routing/direct_regions/direct_regions_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "pages/connect/routing/shared/routing_cards.h"
#include "pages/connect/routing/shared/routing_choice_row.h"
#include "pages/connect/routing/shared/routing_page_frame.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/rows/lazy_row_list.h"
#include "pages/shared/widgets/form_actions.h"
#include "pages/theme/style_roles.h"

namespace tovik {

namespace {

constexpr int kPickerWidth = 816;
constexpr int kRegionActionsWidth = 760;

QWidget* noteRow(const QString& text) {
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(18, 12, 18, 14);
  line->setSpacing(10);
  auto* icon = new QLabel;
  icon->setPixmap(kitThemeIcon(KitGlyph::info, &AppPalette::mutedForeground).pixmap(18, 18));
  // Aligned to the top so the icon stays beside the first line when the note wraps.
  line->addWidget(icon, 0, Qt::AlignTop);
  auto* label = newKitLabel(text);
  label->setWordWrap(true);
  setTextStyle(label, TextToken::routingRowDescription);
  setColorRole(label, ColorRole::mutedForeground);
  line->addWidget(label, 1);
  return row;
}

}  // namespace

DirectRegionsPage::DirectRegionsPage(QStringList initialSelection, DirectRegionsController::RegionCodes regionCodes,
                                     QWidget* parent)
    : PageHost(parent) {
  setObjectName(QStringLiteral("direct-regions-page"));
  const AppLocalizations& t = texts();
  // Made first but handed over by host at the end; the handlers connected below reach it through
  // holder() only when they run.
  auto made = std::make_unique<DirectRegionsController>(std::move(initialSelection), std::move(regionCodes), ui());

  auto* card = new RoutingCard;
  search_ = new RoutingSearchField(t.prototypeRegionSearch(), t.prototypeSearchDirectRegions(),
                                   [this](QString text) { holder().search(text); });
  search_->setObjectName(QStringLiteral("direct-regions-search"));
  card->addWidget(routingSearchRow(search_));

  auto* selection = new QWidget;
  auto* selectionLine = new QHBoxLayout(selection);
  selectionLine->setContentsMargins(18, 6, 12, 6);
  count_ = new QLabel;
  setTextStyle(count_, TextToken::routingSelectionCount);
  setColorRole(count_, ColorRole::mutedForeground);
  selectionLine->addWidget(count_, 1);
  clear_ = newKitButton(t.prototypeClearAll());
  clear_->setAccessibleName(t.prototypeClearAll());
  clear_->setObjectName(QStringLiteral("direct-regions-clear"));
  setVariant(clear_, ButtonVariant::text);
  connect(clear_, &QPushButton::clicked, this, [this] { holder().clear(); });
  selectionLine->addWidget(clear_);
  card->addWidget(selection);

  auto* waiting = new QWidget;
  auto* waitingColumn = new QVBoxLayout(waiting);
  waitingColumn->setContentsMargins(0, 0, 0, 16);
  waitingColumn->addWidget(new ButtonProgressIndicator(24), 0, Qt::AlignCenter);
  progress_ = waiting;
  card->addWidget(progress_);
  retry_ = newKitButton(t.prototypeRetry());
  retry_->setAccessibleName(t.prototypeRetry());
  retry_->setObjectName(QStringLiteral("direct-regions-retry"));
  setVariant(retry_, ButtonVariant::text);
  connect(retry_, &QPushButton::clicked, this,
          [this] { launch(QStringLiteral("Read the supported regions"), holder().load()); });
  // The wrapper centres the button, and render shows or hides the wrapper through parentWidget(),
  // so both come and go together.
  auto* retryLine = new QWidget;
  auto* retryRow = new QHBoxLayout(retryLine);
  retryRow->setContentsMargins(0, 0, 0, 0);
  retryRow->addWidget(retry_, 0, Qt::AlignCenter);
  card->addWidget(retryLine);
  none_ = newKitLabel(t.prototypeNoRegionsFound());
  none_->setObjectName(QStringLiteral("direct-regions-none"));
  none_->setAlignment(Qt::AlignCenter);
  none_->setContentsMargins(18, 16, 18, 16);
  setColorRole(none_, ColorRole::mutedForeground);
  card->addWidget(none_);
  rows_ = new LazyRowList;
  rows_->setObjectName(QStringLiteral("direct-regions-rows"));
  card->addWidget(rows_);
  card->addWidget(noteRow(t.prototypeInstalledRegionsOnly()));

  auto* cancel = newKitCancelButton(QStringLiteral("direct-regions-cancel"));
  // Pops without a value, whereas save answers with a list even when nothing is selected.
  connect(cancel, &QPushButton::clicked, this, [this] { ui().pop(); });
  done_ = newKitButton(t.prototypeDone());
  done_->setAccessibleName(t.prototypeDone());
  done_->setObjectName(QStringLiteral("direct-regions-done"));
  connect(done_, &QPushButton::clicked, this, [this] { holder().save(); });

  const RoutingPageFrame frame =
      buildRoutingPageFrame(this, t.prototypeDirectRegions(), card, kPickerWidth, {cancel, done_}, kRegionActionsWidth);
  frame.scroll->setAccessibleName(t.prototypeSupportedRegions());
  // render uses the widget fields without null checks, so they are all assigned before the
  // controller is hosted. The load comes after, since it goes through holder().
  host(std::move(made));
  launch(QStringLiteral("Read the supported regions"), [this]() -> QCoro::Task<void> { co_await holder().load(); });
}

void DirectRegionsPage::render() {
  const DirectRegionsState& s = holder().state();
  const AppLocalizations& t = texts();
  setKitText(count_, t.prototypeSelectedCount(s.selected.size()));
  clear_->setEnabled(!s.selected.isEmpty());
  // Mirrors the check in save, so Done is disabled whenever save would return without closing the
  // page.
  done_->setEnabled(!s.busy && !s.failed);
  progress_->setVisible(s.busy);
  // busy outranks failed: load sets failed first and lowers busy in a later update, and the retry
  // line appears only after both.
  retry_->parentWidget()->setVisible(!s.busy && s.failed);
  const bool listing = !s.busy && !s.failed;
  // Codes and query together decide which regions are visible. Typing "ger" changes the query and
  // takes this branch; pressing a region changes only the selection, so the pair is equal and the
  // rows are rebound in place. While loading or after a failure no new rows are made.
  if (listing && (!listed_ || listed_->first != s.codes || listed_->second != s.query)) {
    // Other regions: the list takes its new rows (and measures them again as they come in sight).
    listed_ = std::make_pair(s.codes, s.query);
    visible_ = holder().visibleCodes();
    LazyRows lazy;
    lazy.count = static_cast<int>(visible_.size());
    // The index is unused because a new row belongs to no region until bind gives it one.
    lazy.create = [this](int) {
      auto* row = new RoutingChoiceRow({});
      // A row is handed on to other regions as the list scrolls: a press chooses the one it shows.
      connect(row, &QAbstractButton::clicked, this,
              [this, row] { holder().select(row->options().badge.value_or(QString())); });
      return row;
    };
    lazy.bind = [this](QWidget* widget, int index) {
      // Reads visible_ and the current selection at bind time, not a copy taken when the rows were
      // set. That is why rebinding alone is enough to move the selection mark.
      const QString& code = visible_[index];
      RoutingChoiceRow::Options options;
      // The badge doubles as the row's identity: the click handler and row() read the region back
      // from it.
      options.badge = code;
      options.title = holder().localName(code);
      options.detail = holder().detail(code);
      options.detailLeftToRight = true;
      options.selected = holder().state().selected.contains(code);
      options.key = QStringLiteral("region-") + code;
      static_cast<RoutingChoiceRow*>(widget)->setOptions(std::move(options));
    };
    lazy.estimatedHeight = 56;
    // After a search the same index can stand for a region with a longer name, so heights measured
    // for the old rows no longer apply.
    rows_->forgetHeights();
    rows_->setRows(std::move(lazy));
  } else {
    // A choice: the rows in sight show it.
    rows_->rebindVisible();
  }
  // visible_ can be empty or out of date while loading, so listing is tested as well: either the
  // message or the rows show, and neither while busy or failed.
  none_->setVisible(listing && visible_.isEmpty());
  rows_->setVisible(listing && !visible_.isEmpty());
}

RoutingChoiceRow* DirectRegionsPage::row(const QString& code) const {
  for (const int index : rows_->boundRows()) {
    // Only bound rows are searched, so a region that is filtered out or not bound gives nullptr.
    // The cast holds because lazy.create makes nothing but RoutingChoiceRow.
    auto* shown = static_cast<RoutingChoiceRow*>(rows_->widgetAt(index));
    if (shown->options().badge == code) return shown;
  }
  return nullptr;
}

}  // namespace tovik
