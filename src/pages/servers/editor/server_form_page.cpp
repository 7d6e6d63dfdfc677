/*
 * Stacks a title bar, the body and, if there are actions, a button bar in one column. A body that
 * fills the page gets the free height directly; otherwise it sits in a centred holder inside a
 * scroll area. The back button and Esc both end in goBack(), which reads the two stored actions at
 * the moment of the press, so the setters can swap them while the page is up.
 */
#include "pages/servers/editor/server_form_page.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/app_palette.h"
#include "pages/theme/style_roles.h"

namespace tovik {

namespace {

// Space under a scrolled body; a body that fills the page gets none.
constexpr int kBottomSpace = 24;
constexpr double kMaxBodyWidth = 1120;

}  // namespace

ServerFormPage::ServerFormPage(Options options, QWidget* parent)
    : QWidget(parent), back_(std::move(options.back)), close_(std::move(options.close)) {
  setKitRole(this, KitRole::page);
  setAttribute(Qt::WA_StyledBackground, true);
  // Takes Esc once shown; Tab passes it by.
  setFocusPolicy(Qt::ClickFocus);

  backButton_ = new QToolButton;
  backButton_->setObjectName(QStringLiteral("server-form-back"));
  backButton_->setAutoRaise(true);
  backButton_->setIcon(kitThemeIcon(KitGlyph::back, &AppPalette::foreground, layoutDirection() == Qt::RightToLeft));
  backButton_->setIconSize(QSize(20, 20));
  backButton_->setAccessibleName(KitLocalizations::current().prototypeCancel());
  setKitToolTip(backButton_, KitLocalizations::current().prototypeCancel());
  connect(backButton_, &QToolButton::clicked, this, &ServerFormPage::goBack);
  bar_ = new PageAppBar(options.title, {}, nullptr, backButton_);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(bar_);
  if (options.fillsBody) {
    column->addWidget(options.body, 1);
  } else {
    auto* content = new QWidget;
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, kBottomSpace);
    contentColumn->setSpacing(0);
    contentColumn->addWidget(options.body);
    // Takes the spare height, so a short body keeps its own height at the top.
    contentColumn->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Centred and at most 1120 px wide, in a layout the scroll area measures (so that a short
    // window scrolls the body instead of squeezing it).
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    content->setMaximumWidth(static_cast<int>(kMaxBodyWidth));
    // The side stretches have factor 0 and the content 1, so the content grows first and the sides
    // share what is beyond its maximum: a width of 1400 gives 140, 1120 and 140, a width of 900
    // goes to the content alone.
    row->addStretch(0);
    row->addWidget(content, 1);
    row->addStretch(0);
    scroll->setWidget(holder);
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
  }
  if (!options.actions.isEmpty()) {
    // The buttons end where the form's content ends, not at the window's edge.
    auto* bar = new PageActionBar(options.actions, 10, kMaxBodyWidth);
    bar->followColumn(options.body);
    column->addWidget(bar);
  }
}

void ServerFormPage::setTitle(const QString& title) { bar_->setTitle(title); }

void ServerFormPage::goBack() {
  if (back_) {
    back_();
  } else if (close_) {
    close_();
  }
}

// Esc is accepted even when neither action is set, so it does not travel on to the parent widget.
void ServerFormPage::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    goBack();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void ServerFormPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Done at each show, as key events reach the page only while it or a child has the focus.
  setFocus(Qt::OtherFocusReason);
}

}  // namespace tovik
