#include "pages/servers/usage/subscription_package_details.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "pages/servers/rows/ink_style.h"
#include "pages/servers/rows/text_roles.h"
#include "pages/servers/usage/usage_rules.h"
#include "pages/theme/color_contrast.h"
#include "pages/theme/color_manager.h"
#include "pages/theme/zoro_appearance.h"

namespace tovik {

int packageFactColumns(int width, double textScale) { return width >= 280 * textScale ? 2 : 1; }

namespace {

QLabel* packageLabel(const QString& text, TextToken token, ColorRole role, const std::optional<QColor>& ink) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  setTextRoles(label, token, role);
  setInk(label, ink);
  return label;
}

}  // namespace

SubscriptionPackageDetails::SubscriptionPackageDetails(const AppLocalizations& texts, const SubscriptionUserInfo& info,
                                                       std::optional<std::int64_t> subscriptionId, const QDateTime& now,
                                                       QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("subscription-package-details"));
  const AppPalette& p = ColorManager::instance().palette();
  const ZoroColors brand = ZoroAppearance::instance().forSource(subscriptionId);
  fill_ = brand[ZoroColorRole::subscriptionInfoBackgroundColor];
  const QList<QColor> on{fill_ ? composeOver(*fill_, p.card) : p.card};
  const auto ink = [&](const QColor& fallback) -> std::optional<QColor> {
    if (!brand.active()) return std::nullopt;
    return brand.ink(ZoroColorRole::subscriptionInfoTextColor, fallback, on, 4.5, fill_.has_value(), p.card);
  };

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(17, 15, 17, 15);
  column->setSpacing(0);
  column->addWidget(packageLabel(texts.subscriptionPackageTitle(), TextToken::sectionTitle, ColorRole::foreground,
                                 ink(p.foreground)));
  column->addSpacing(4);
  const PackageSummaryContent summary = packageSummary(texts, info, now, false);
  summary_ = packageLabel(summary.text, TextToken::serverGroupSummary,
                          summary.warning ? ColorRole::restartingText : ColorRole::mutedForeground,
                          summary.warning ? std::nullopt : ink(p.mutedForeground));
  summary_->setObjectName(QStringLiteral("subscription-package-summary"));
  summary_->setVisible(!summary.text.isEmpty());
  column->addWidget(summary_);
  column->addSpacing(14);
  grid_ = new QGridLayout;
  grid_->setHorizontalSpacing(18);
  grid_->setVerticalSpacing(12);
  for (const PackageFact& fact : packageFacts(texts, info)) {
    auto* box = new QWidget;
    auto* pair = new QVBoxLayout(box);
    pair->setContentsMargins(0, 0, 0, 0);
    pair->setSpacing(3);
    pair->addWidget(
        packageLabel(fact.label, TextToken::serverGroupSummary, ColorRole::mutedForeground, ink(p.mutedForeground)));
    QLabel* value = packageLabel(fact.value, TextToken::rowValue, ColorRole::foreground, ink(p.foreground));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    pair->addWidget(value);
    box->setAccessibleName(fact.label + QStringLiteral(": ") + fact.value);
    facts_.push_back(box);
  }
  column->addLayout(grid_);
  column->addSpacing(14);
  column->addWidget(packageLabel(packageRetrieved(texts, info), TextToken::serverGroupSummary,
                                 ColorRole::mutedForeground, ink(p.mutedForeground)));
  column->addSpacing(4);
  column->addWidget(packageLabel(texts.subscriptionPackageCacheHint(), TextToken::serverGroupSummary,
                                 ColorRole::mutedForeground, ink(p.mutedForeground)));
  arrange();
}

QString SubscriptionPackageDetails::summary() const { return summary_->text(); }

void SubscriptionPackageDetails::arrange() {
  // The desktop draws text at its set size: no text scale to take into account.
  const int columns = packageFactColumns(width() - 34, 1.0);
  if (columns == columns_) return;
  columns_ = columns;
  for (QWidget* fact : facts_) grid_->removeWidget(fact);
  for (std::size_t i = 0; i < facts_.size(); ++i) {
    grid_->addWidget(facts_[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns);
  }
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
  painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
  QWidget::paintEvent(event);
}

}  // namespace tovik
