#include "pages/connect/routing/shared/routing_page_frame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "pages/connect/routing/shared/routing_layout_rules.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/theme/style_roles.h"

namespace tovik {

RoutingBodyLimit::RoutingBodyLimit(QWidget* child, int maxWidth, QWidget* parent)
    : QWidget(parent), child_(child), maxWidth_(maxWidth) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch(0);
  row->addWidget(child_, 1);
  row->addStretch(0);
}

void RoutingBodyLimit::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  child_->setMaximumWidth(limitedBodyWidth(event->size().width(), maxWidth_));
}

RoutingEditorActions makeRoutingEditorActions(const QString& namePrefix, const QString& cancelText,
                                              const QString& saveText) {
  RoutingEditorActions made;
  made.cancel = new QPushButton(cancelText);
  made.cancel->setAccessibleName(cancelText);
  made.cancel->setObjectName(namePrefix + QStringLiteral("-cancel"));
  setVariant(made.cancel, ButtonVariant::outline);
  made.save = new QPushButton;
  made.save->setObjectName(namePrefix + QStringLiteral("-save"));
  made.save->setAccessibleName(saveText);
  auto* saveLayout = new QHBoxLayout(made.save);
  saveLayout->setContentsMargins(12, 0, 12, 0);
  made.saveLabel = new ButtonProgress(saveText, false);
  made.saveLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
  saveLayout->addWidget(made.saveLabel, 0, Qt::AlignCenter);
  made.save->setMinimumHeight(40);
  return made;
}

RoutingPageFrame buildRoutingPageFrame(QWidget* page, const QString& title, QWidget* body, int bodyMaxWidth,
                                       QList<QPushButton*> actions, int actionsMaxWidth, QList<QWidget*> barActions) {
  RoutingPageFrame frame;
  setKitRole(page, KitRole::page);
  page->setAttribute(Qt::WA_StyledBackground, true);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  frame.appBar = new PageAppBar(title, barActions);
  column->addWidget(frame.appBar);

  auto* padded = new QWidget;
  auto* paddedColumn = new QVBoxLayout(padded);
  paddedColumn->setContentsMargins(16, 16, 16, 18);
  paddedColumn->addWidget(body);
  paddedColumn->addStretch(1);
  frame.scroll = new QScrollArea;
  frame.scroll->setWidgetResizable(true);
  frame.scroll->setFrameShape(QFrame::NoFrame);
  frame.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  frame.scroll->setWidget(new RoutingBodyLimit(padded, bodyMaxWidth));
  frame.scroll->widget()->setAutoFillBackground(false);
  frame.scroll->viewport()->setAutoFillBackground(false);
  column->addWidget(frame.scroll, 1);

  frame.error = new QLabel;
  frame.error->setObjectName(QStringLiteral("routing-page-error"));
  frame.error->setWordWrap(true);
  frame.error->setContentsMargins(18, 8, 18, 8);
  setColorRole(frame.error, ColorRole::destructive);
  setTextStyle(frame.error, TextToken::routingRowDescription);
  frame.error->hide();
  column->addWidget(frame.error);

  frame.actions = new PageActionBar(actions, 10, actionsMaxWidth);
  column->addWidget(frame.actions);
  return frame;
}

}  // namespace tovik
