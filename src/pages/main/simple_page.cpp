#include "pages/main/simple_page.h"

#include <QHBoxLayout>

#include "pages/shared/chrome/page_chrome.h"
#include "pages/theme/app_layout.h"
#include "pages/theme/app_theme.h"
#include "pages/theme/style_roles.h"

namespace tovik {

SimplePage::SimplePage(QWidget* parent) : QWidget(parent) {
  setKitRole(this, KitRole::page);
  setAttribute(Qt::WA_StyledBackground, true);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  // The kit's bar, so that a pushed page has its Back (and Escape) like every other page.
  bar_ = new PageAppBar(QString());
  title_ = bar_->titleLabel();
  outer->addWidget(bar_);

  auto* body = new QWidget;
  body_ = new QVBoxLayout(body);
  body_->setContentsMargins(24, 24, 24, 24);
  outer->addWidget(body, 1);
}

void SimplePage::setTitle(const QString& title) { bar_->setTitle(title); }

}  // namespace tovik
