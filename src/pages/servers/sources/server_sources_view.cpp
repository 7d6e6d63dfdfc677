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

#include "core/async/launch.h"
#include "pages/servers/rows/text_roles.h"
#include "pages/servers/servers_controller.h"
#include "pages/servers/sources/source_filter.h"
#include "pages/servers/usage/subscription_usage_meter.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/kit_icons.h"
#include "pages/theme/app_palette.h"
#include "service/shared/event_bus/app_event_bus.h"

namespace tovik {

namespace {

constexpr int kSectionGap = 16;

QPushButton* outlineButton(const QString& label, const QString& name) {
  auto* button = new QPushButton(label);
  button->setObjectName(name);
  button->setAccessibleName(label);
  setVariant(button, ButtonVariant::outline);
  return button;
}

QLabel* textLabel(const QString& text, TextToken token, ColorRole color) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  setTextRoles(label, token, color);
  return label;
}

// A subscription's section: a card that opens the details page when tapped anywhere its
// buttons do not take the tap.
class SourceSection : public QFrame {
 public:
  SourceSection(std::function<void()> open, QWidget* parent = nullptr) : QFrame(parent), open_(std::move(open)) {
    setKitRole(this, KitRole::card);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
      event->accept();
      open_();
      return;
    }
    QFrame::mouseReleaseEvent(event);
  }

 private:
  std::function<void()> open_;
};

// "Subscriptions" with "No matching results" and "Clear", or "No servers yet" and "Add subscription".
QWidget* emptySection(ServersController* controller, bool searching) {
  const AppLocalizations& t = controller->texts();
  auto* section = new QFrame;
  section->setObjectName(QStringLiteral("sources-empty"));
  setKitRole(section, KitRole::card);
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(18, 18, 18, 18);
  column->setSpacing(10);
  column->addWidget(textLabel(t.prototypeSubscriptions(), TextToken::sectionTitle, ColorRole::foreground));
  column->addWidget(textLabel(searching ? t.prototypeNoMatchingSubscriptions() : t.prototypeNoServersYet(),
                              TextToken::dialogBody, ColorRole::mutedForeground));
  QPushButton* action = searching ? outlineButton(t.prototypeClear(), QStringLiteral("sources-clear-search"))
                                  : outlineButton(t.prototypeAddSubscription(), QStringLiteral("sources-add"));
  QPointer<ServersController> holder(controller);
  QObject::connect(action, &QPushButton::clicked, section, [holder, searching, section] {
    if (!holder) return;
    if (searching) {
      holder->searchChanged(QString());
    } else {
      launch(section, QStringLiteral("Add servers"), holder->addServers());
    }
  });
  auto* line = new QHBoxLayout;
  line->addWidget(action);
  line->addStretch(1);
  column->addLayout(line);
  return section;
}

QWidget* sourceSection(ServersController* controller, const SubscriptionData& source) {
  const AppLocalizations& t = controller->texts();
  const ServersPageState& s = controller->state();
  const bool busy = controller->sourceBusy(source.id);
  AppEventBus* bus = controller->eventBus();
  const bool downloading = bus && bus->state().downloading;
  const auto error = s.sourceErrors.find(source.id);
  const bool failed = error != s.sourceErrors.end();
  const bool provider = controller->providerSource(source);

  QPointer<ServersController> holder(controller);
  auto* section = new SourceSection([holder, source] {
    if (holder) launch(holder.data(), QStringLiteral("Subscription details"), holder->openSourceDetails(source));
  });
  section->setObjectName(QStringLiteral("source-section-") + QString::number(source.id));
  auto* column = new QVBoxLayout(section);
  column->setContentsMargins(18, 16, 18, 16);
  column->setSpacing(6);

  // The title line: name, subtitle, and the status at the end.
  auto* head = new QHBoxLayout;
  head->setSpacing(10);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  titles->addWidget(textLabel(source.name, TextToken::sectionTitle, ColorRole::foreground));
  const QString mode = provider ? t.subscriptionModeProviderManaged() : t.subscriptionModeAppManaged();
  titles->addWidget(textLabel(mode + QStringLiteral(" · ") + controller->sourceCheckedLabel(source.timestamp),
                              TextToken::serverDetail, ColorRole::mutedForeground));
  head->addLayout(titles, 1);
  if (busy && downloading) {
    auto* progress = new ButtonProgressIndicator(16);
    progress->setObjectName(QStringLiteral("source-progress-") + QString::number(source.id));
    head->addWidget(progress, 0, Qt::AlignTop);
  } else {
    auto* badge = new QLabel(failed ? t.resultFailed() : t.prototypeUpdated());
    badge->setObjectName(QStringLiteral("source-status-") + QString::number(source.id));
    setKitRole(badge, failed ? KitRole::errorBadge : KitRole::neutralBadge);
    setTextStyle(badge, TextToken::metadata);
    head->addWidget(badge, 0, Qt::AlignTop);
  }
  column->addLayout(head);

  int count = 0;
  for (const CoreConfigData& row : s.servers()) {
    if (row.subId == source.id) ++count;
  }
  column->addWidget(textLabel(provider ? t.providerConfigurationCount(count) : t.prototypeServerCount(count),
                              TextToken::serverDetail, ColorRole::foreground));

  if (source.userInfoUpdatedAt) {
    auto* usage = new SubscriptionUsageMeter;
    usage->setUsage(t, SubscriptionUserInfo::fromSubscription(source), controller->clockNow());
    column->addWidget(usage);
  }

  if (failed) {
    QLabel* message = textLabel(error->second, TextToken::serverDetail, ColorRole::destructive);
    message->setObjectName(QStringLiteral("source-error-") + QString::number(source.id));
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(message);
  }

  auto* actions = new QHBoxLayout;
  actions->setSpacing(8);
  QPushButton* update =
      outlineButton(t.prototypeCheckForUpdates(), QStringLiteral("source-update-") + QString::number(source.id));
  update->setEnabled(!busy);
  QObject::connect(update, &QPushButton::clicked, section, [holder, source] {
    if (holder)
      launch(holder.data(), QStringLiteral("Update subscription"), holder->sourceAction(source, SourceAction::update));
  });
  actions->addWidget(update);
  actions->addStretch(1);
  auto* more = new QToolButton;
  more->setObjectName(QStringLiteral("source-more-") + QString::number(source.id));
  more->setAutoRaise(true);
  more->setIcon(kitThemeIcon(KitGlyph::chevron, &AppPalette::mutedForeground,
                             QGuiApplication::layoutDirection() == Qt::RightToLeft));
  more->setIconSize(QSize(20, 20));
  const QString moreLabel = t.prototypeMoreActions() + QStringLiteral(": ") + source.name;
  more->setToolTip(moreLabel);
  more->setAccessibleName(moreLabel);
  QObject::connect(more, &QToolButton::clicked, section, [holder, source] {
    if (holder) launch(holder.data(), QStringLiteral("Subscription details"), holder->openSourceDetails(source));
  });
  actions->addWidget(more);
  column->addLayout(actions);
  return section;
}

}  // namespace

ServerSourcesView::ServerSourcesView(ServersController& controller, QWidget* parent)
    : QWidget(parent), controller_(&controller) {
  setObjectName(QStringLiteral("server-sources"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea;
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->viewport()->setAutoFillBackground(false);
  column->addWidget(scroll_);
  connect(&controller, &PageCubitBase::stateChanged, this, &ServerSourcesView::redraw);
  if (AppEventBus* bus = controller.eventBus())
    connect(bus, &AppEventBus::stateChanged, this, &ServerSourcesView::redraw);
  redraw();
}

QSize ServerSourcesView::sizeHint() const {
  if (!list_) return QWidget::sizeHint();
  const QSize list = list_->sizeHint();
  return {list.width() + scroll_->verticalScrollBar()->sizeHint().width(), list.height()};
}

void ServerSourcesView::redraw() {
  if (!controller_) return;
  const ServersPageState& s = controller_->state();
  const std::vector<SubscriptionData> shown = matchingSources(s.catalog.sources(), s.serverSearchQuery);
  auto* list = new QWidget;
  list->setObjectName(QStringLiteral("server-sources-list"));
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kSectionGap);
  if (shown.empty()) {
    column->addWidget(emptySection(controller_, !s.serverSearchQuery.trimmed().isEmpty()));
  } else {
    for (const SubscriptionData& source : shown) column->addWidget(sourceSection(controller_, source));
  }
  column->addStretch(1);
  // The list keeps its place while it is rebuilt.
  const int scrolled = scroll_->verticalScrollBar()->value();
  // The old list goes later: the press that led here may come from one of its buttons.
  if (QWidget* old = scroll_->takeWidget()) old->deleteLater();
  scroll_->setWidget(list);
  list_ = list;
  scroll_->verticalScrollBar()->setValue(scrolled);
  updateGeometry();
}

}  // namespace tovik
