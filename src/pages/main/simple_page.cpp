#include "pages/main/simple_page.h"

#include <QHBoxLayout>

#include "pages/theme/app_layout.h"
#include "pages/theme/app_theme.h"

namespace tovik {

SimplePage::SimplePage(QWidget* parent) : QWidget(parent) {
  setProperty("kitRole", QStringLiteral("page"));
  setAttribute(Qt::WA_StyledBackground, true);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  auto* bar = new QWidget;
  bar->setProperty("kitRole", QStringLiteral("appBar"));
  bar->setAttribute(Qt::WA_StyledBackground, true);
  auto* barLayout = new QHBoxLayout(bar);
  const int spacing = AppTheme::appBarTitleSpacing(false);
  barLayout->setContentsMargins(spacing, 12, spacing, 12);
  title_ = new QLabel;
  title_->setProperty("textStyle", QStringLiteral("panelTitle"));
  title_->setProperty("colorRole", QStringLiteral("foreground"));
  barLayout->addWidget(title_);
  barLayout->addStretch(1);
  outer->addWidget(bar);

  auto* body = new QWidget;
  body_ = new QVBoxLayout(body);
  body_->setContentsMargins(24, 24, 24, 24);
  outer->addWidget(body, 1);
}

void SimplePage::setTitle(const QString& title) { title_->setText(title); }

}  // namespace tovik
