#include "pages/servers/details/server_details_page.h"

#include <QPointer>
#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "pages/shared/retire_widget.h"
#include "pages/servers/servers_controller.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/rows/settings_rows.h"
#include "pages/shared/widget_page_ui.h"
#include "pages/theme/style_roles.h"

namespace tovik {

namespace {

constexpr int kNarrowWidth = 720;
constexpr int kSectionGap = 20;

}  // namespace

void limitWidth(QWidget* holder, QWidget* content) {
  // Centred and at most 1120 px wide; laid out (unlike a hand-placed child), so that the scroll
  // area sees the column's real height and scrolls instead of squeezing it.
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  content->setMaximumWidth(1120);
  row->addStretch(0);
  row->addWidget(content, 1);
  row->addStretch(0);
}

ServerDetailsPage::ServerDetailsPage(ServersController& servers, std::shared_ptr<const ServerDetailActions> actions,
                                     QWidget* parent)
    : QWidget(parent),
      servers_(servers),
      actions_(actions ? std::move(actions) : std::make_shared<const ServerDetailActions>()),
      ui_(std::make_unique<WidgetPageUi>(this)) {
  setKitRole(this, KitRole::page);
  setAttribute(Qt::WA_StyledBackground, true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Each part is made in its place: a widget moved under another parent is styled again with
  // everything it holds.
  bar_ = new PageAppBar(QString(), {}, nullptr, nullptr, this);
  column->addWidget(bar_);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  column->addWidget(scroll_, 1);
  connect(&servers_, &PageCubitBase::stateChanged, this, [this] {
    if (drawn_) render();
  });
}

ServerDetailsPage::~ServerDetailsPage() = default;

std::function<void()> ServerDetailsPage::leaveLater() {
  return [page = QPointer<ServerDetailsPage>(this)] {
    if (page) page->ui().pop();
  };
}

void ServerDetailsPage::setTitle(const QString& title) { bar_->setTitle(title); }

void ServerDetailsPage::redraw() {
  const int position = scroll_->verticalScrollBar()->value();
  // The column is made where the scroll area keeps it (not shown until it is handed over): a
  // finished column moved into the window would have its style handed down to every widget in it
  // once more.
  auto* holder = new QWidget(scroll_->viewport());
  content_ = new QWidget(holder);
  limitWidth(holder, content_);
  auto* column = new QVBoxLayout(content_);
  const int side = width() > kNarrowWidth ? 28 : 16;
  column->setContentsMargins(side, 16, side, 28);
  column->setSpacing(kSectionGap);
  build(column);
  column->addStretch(1);
  // The old column goes once control returns to the event loop: a press in it may be what
  // changed the state.
  retireWidget(scroll_->takeWidget());
  scroll_->setWidget(holder);
  scroll_->verticalScrollBar()->setValue(position);
}

void ServerDetailsPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!std::exchange(drawn_, true)) render();
}

void ServerDetailsPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!content_) return;
  const int side = width() > kNarrowWidth ? 28 : 16;
  content_->layout()->setContentsMargins(side, 16, side, 28);
}

SettingSection* ServerDetailsPage::section(const QString& title, QList<QWidget*> rows, QWidget* trailing,
                                           QWidget* parent) {
  SectionView::Options options;
  options.title = title;
  options.action = trailing;
  return new SettingSection(options, std::move(rows), parent);
}

QLabel* ServerDetailsPage::noServers(QWidget* parent) {
  auto* label = newKitLabel(KitLocalizations::current().prototypeNoServersYet(), parent);
  label->setObjectName(QStringLiteral("server-details-missing"));
  label->setAlignment(Qt::AlignCenter);
  setColorRole(label, ColorRole::mutedForeground);
  return label;
}

QPushButton* ServerDetailsPage::button(const QString& label, const QString& key, bool filled, bool enabled,
                                       std::function<void()> run, QWidget* parent) {
  auto* made = newKitButton(label, parent);
  made->setObjectName(key);
  made->setAccessibleName(label);
  if (!filled) setVariant(made, ButtonVariant::outline);
  made->setMinimumHeight(40);
  made->setEnabled(enabled && run != nullptr);
  if (run) connect(made, &QPushButton::clicked, this, [run = std::move(run)] { run(); });
  return made;
}

}  // namespace tovik
