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
  line->addWidget(icon, 0, Qt::AlignTop);
  auto* label = new QLabel(text);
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
  clear_ = new QPushButton(t.prototypeClearAll());
  clear_->setAccessibleName(t.prototypeClearAll());
  clear_->setObjectName(QStringLiteral("direct-regions-clear"));
  setVariant(clear_, ButtonVariant::text);
  connect(clear_, &QPushButton::clicked, this, [this] { holder().clear(); });
  selectionLine->addWidget(clear_);
  card->addWidget(selection);

  list_ = new QWidget;
  listLayout_ = new QVBoxLayout(list_);
  listLayout_->setContentsMargins(0, 0, 0, 0);
  listLayout_->setSpacing(0);
  card->addWidget(list_);
  card->addWidget(noteRow(t.prototypeInstalledRegionsOnly()));

  auto* cancel = new QPushButton(t.prototypeCancel());
  cancel->setAccessibleName(t.prototypeCancel());
  cancel->setObjectName(QStringLiteral("direct-regions-cancel"));
  setVariant(cancel, ButtonVariant::outline);
  connect(cancel, &QPushButton::clicked, this, [this] { ui().pop(); });
  done_ = new QPushButton(t.prototypeDone());
  done_->setAccessibleName(t.prototypeDone());
  done_->setObjectName(QStringLiteral("direct-regions-done"));
  connect(done_, &QPushButton::clicked, this, [this] { holder().save(); });

  const RoutingPageFrame frame =
      buildRoutingPageFrame(this, t.prototypeDirectRegions(), card, kPickerWidth, {cancel, done_}, kRegionActionsWidth);
  frame.scroll->setAccessibleName(t.prototypeSupportedRegions());
  host(std::move(made));
  launch(QStringLiteral("Read the supported regions"), [this]() -> QCoro::Task<void> { co_await holder().load(); });
}

void DirectRegionsPage::render() {
  const DirectRegionsState& s = holder().state();
  const AppLocalizations& t = texts();
  count_->setText(t.prototypeSelectedCount(s.selected.size()));
  clear_->setEnabled(!s.selected.isEmpty());
  done_->setEnabled(!s.busy && !s.failed);
  if (drawn_ && drawn_->codes == s.codes && drawn_->query == s.query && drawn_->selected == s.selected &&
      drawn_->busy == s.busy && drawn_->failed == s.failed) {
    return;
  }
  drawn_ = s;
  while (QLayoutItem* item = listLayout_->takeAt(0)) {
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  if (s.busy) {
    auto* progress = new ButtonProgressIndicator(24);
    listLayout_->addWidget(progress, 0, Qt::AlignCenter);
    listLayout_->addSpacing(16);
    return;
  }
  if (s.failed) {
    auto* retry = new QPushButton(t.prototypeRetry());
    retry->setAccessibleName(t.prototypeRetry());
    retry->setObjectName(QStringLiteral("direct-regions-retry"));
    setVariant(retry, ButtonVariant::text);
    connect(retry, &QPushButton::clicked, this,
            [this] { launch(QStringLiteral("Read the supported regions"), holder().load()); });
    listLayout_->addWidget(retry, 0, Qt::AlignCenter);
    return;
  }
  const QStringList visible = holder().visibleCodes();
  if (visible.isEmpty()) {
    auto* none = new QLabel(t.prototypeNoRegionsFound());
    none->setObjectName(QStringLiteral("direct-regions-none"));
    none->setAlignment(Qt::AlignCenter);
    none->setContentsMargins(18, 16, 18, 16);
    setColorRole(none, ColorRole::mutedForeground);
    listLayout_->addWidget(none);
    return;
  }
  for (const QString& code : visible) {
    RoutingChoiceRow::Options options;
    options.badge = code;
    options.title = holder().localName(code);
    options.detail = holder().detail(code);
    options.detailLeftToRight = true;
    options.selected = s.selected.contains(code);
    options.key = QStringLiteral("region-") + code;
    auto* row = new RoutingChoiceRow(options);
    connect(row, &QAbstractButton::clicked, this, [this, code] { holder().select(code); });
    listLayout_->addWidget(row);
  }
}

}  // namespace tovik
