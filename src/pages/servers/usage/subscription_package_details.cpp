/*
 * Shows one subscription's plan as a title, a summary line, a grid of facts and two closing notes.
 * The constructor creates the fixed widgets and setUsage() fills them, rebuilding the facts each
 * time. arrange() places the facts in one or two columns by the current width, after each rebuild
 * and on each resize. The brand's fill, when there is one, is kept for paintEvent() and
 * background().
 */
#include "pages/servers/usage/subscription_package_details.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "pages/servers/rows/ink_style.h"
#include "pages/servers/rows/text_roles.h"
#include "pages/servers/usage/subscription_package_summary.h"
#include "pages/servers/usage/usage_inks.h"
#include "pages/servers/usage/usage_rules.h"
#include "pages/theme/color_manager.h"
#include "pages/theme/zoro_appearance.h"
#include "pages/shared/kit_text.h"

namespace tovik {

// At scale 1, a width of 280 gives two columns and 279 gives one; at scale 1.5 the limit is 420.
int packageFactColumns(int width, double textScale) { return width >= 280 * textScale ? 2 : 1; }

namespace {

QLabel* packageLabel(TextToken token, ColorRole role) {
  auto* label = new QLabel;
  // Without this QLabel would guess the format, and a value that looks like markup would be
  // rendered as rich text.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  setTextRoles(label, token, role);
  return label;
}

}  // namespace

SubscriptionPackageDetails::SubscriptionPackageDetails(const AppLocalizations& texts, const SubscriptionUserInfo& info,
                                                       std::optional<std::int64_t> subscriptionId, const QDateTime& now,
                                                       QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("subscription-package-details"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(17, 15, 17, 15);
  column->setSpacing(0);
  title_ = packageLabel(TextToken::sectionTitle, ColorRole::foreground);
  title_->setObjectName(QStringLiteral("subscription-package-title"));
  column->addWidget(title_);
  column->addSpacing(4);
  summary_ = new SubscriptionPackageSummary;
  column->addWidget(summary_);
  column->addSpacing(14);
  grid_ = new QGridLayout;
  grid_->setHorizontalSpacing(18);
  grid_->setVerticalSpacing(12);
  column->addLayout(grid_);
  column->addSpacing(14);
  retrieved_ = packageLabel(TextToken::serverGroupSummary, ColorRole::mutedForeground);
  retrieved_->setObjectName(QStringLiteral("subscription-package-retrieved"));
  column->addWidget(retrieved_);
  column->addSpacing(4);
  hint_ = packageLabel(TextToken::serverGroupSummary, ColorRole::mutedForeground);
  hint_->setObjectName(QStringLiteral("subscription-package-hint"));
  column->addWidget(hint_);
  // Comes last because it uses every widget and the grid created above.
  setUsage(texts, info, subscriptionId, now);
}

void SubscriptionPackageDetails::setUsage(const AppLocalizations& texts, const SubscriptionUserInfo& info,
                                          std::optional<std::int64_t> subscriptionId, const QDateTime& now) {
  const AppPalette& p = ColorManager::instance().palette();
  const PackageAppearance appearance(ZoroAppearance::instance().forSource(subscriptionId), p, p.card);
  // Empty when the brand sets no fill; paintEvent() then leaves the background alone.
  fill_ = appearance.fill();
  // Without a brand the theme's roles stand (and follow a theme change).
  const auto ink = [&appearance](const QColor& fallback) -> std::optional<QColor> {
    if (!appearance.brand().active()) return std::nullopt;
    return appearance.ink(fallback);
  };
  setKitText(title_, texts.subscriptionPackageTitle());
  setInk(title_, ink(p.foreground));
  // The summary is given the colour it will lie on, so it can choose its own inks to suit.
  summary_->setUsage(texts, info, subscriptionId, appearance.background(), false, false, now);
  // Deleting a widget also takes it out of the grid. The list is cleared right after, so arrange()
  // cannot meet a dangling pointer.
  for (QWidget* fact : facts_) delete fact;
  facts_.clear();
  for (const PackageFact& fact : packageFacts(texts, info)) {
    // Has no parent yet; arrange() adds it to the grid, whose layout makes it a child of this
    // panel.
    auto* box = new QWidget;
    auto* pair = new QVBoxLayout(box);
    pair->setContentsMargins(0, 0, 0, 0);
    pair->setSpacing(3);
    QLabel* label = packageLabel(TextToken::serverGroupSummary, ColorRole::mutedForeground);
    setKitText(label, fact.label);
    setInk(label, ink(p.mutedForeground));
    QLabel* value = packageLabel(TextToken::rowValue, ColorRole::foreground);
    setKitText(value, fact.value);
    setInk(value, ink(p.foreground));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    pair->addWidget(label);
    pair->addWidget(value);
    // Joins label and value, so assistive tools can announce the fact as one item.
    box->setAccessibleName(fact.label + QStringLiteral(": ") + fact.value);
    facts_.push_back(box);
  }
  setKitText(retrieved_, packageRetrieved(texts, info));
  setInk(retrieved_, ink(p.mutedForeground));
  setKitText(hint_, texts.subscriptionPackageCacheHint());
  setInk(hint_, ink(p.mutedForeground));
  // Forced because the new boxes are not in the grid yet, even when the number of columns stays
  // the same.
  arrange(true);
  update();
}

QString SubscriptionPackageDetails::summary() const { return summary_->text(); }

QColor SubscriptionPackageDetails::background() const {
  // Reads the palette at each call, so without a brand fill the answer follows the current theme.
  return fill_.value_or(ColorManager::instance().palette().card);
}

// The 34 subtracted from the width is the left and right margins of 17 each: a panel 314 px wide
// leaves 280 and gets two columns, one of 313 px gets one.
void SubscriptionPackageDetails::arrange(bool again) {
  // The desktop draws text at its set size: no text scale to take into account.
  const int columns = packageFactColumns(width() - 34, 1.0);
  // Spares the grid a rebuild on each resize step that keeps the number of columns.
  if (columns == columns_ && !again) return;
  columns_ = columns;
  for (QWidget* fact : facts_) grid_->removeWidget(fact);
  for (std::size_t i = 0; i < facts_.size(); ++i) {
    // Fills row by row: with two columns, index 3 goes to row 1, column 1; with one column, to row
    // 3, column 0.
    grid_->addWidget(facts_[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns);
  }
  // Covers both possible columns, so that after a change from two to one the second gives up its
  // share of the width.
  for (int c = 0; c < 2; ++c) grid_->setColumnStretch(c, c < columns ? 1 : 0);
}

void SubscriptionPackageDetails::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrange();
}

void SubscriptionPackageDetails::paintEvent(QPaintEvent* event) {
  const AppPalette& p = ColorManager::instance().palette();
  QPainter painter(this);
  if (fill_) painter.fillRect(rect(), *fill_);
  painter.setPen(QPen(p.border, 1));
  // A dividing line along the bottom edge; the half pixel centres the 1 px pen on the last row of
  // pixels.
  painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
  QWidget::paintEvent(event);
}

}  // namespace tovik
