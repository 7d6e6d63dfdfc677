#include "pages/launch/setup/setup_page.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/preferences/preferences_key.h"
#include "pages/launch/setup/setup_view.h"
#include "pages/main/app_language.h"
#include "pages/main/app_router.h"
#include "pages/shared/chrome/page_chrome.h"

namespace tovik {

namespace {

SetupPage::ServiceFactory& factory() {
  static SetupPage::ServiceFactory f;
  return f;
}

QLabel* wrapped(const QString& text, const char* name) {
  auto* label = new QLabel(text);
  label->setObjectName(QLatin1String(name));
  label->setWordWrap(true);
  return label;
}

}  // namespace

void SetupPage::setServiceFactory(ServiceFactory f) { factory() = std::move(f); }

SetupPage::SetupPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("setup-page"));
  std::shared_ptr<SetupService> service =
      factory() ? factory()() : std::make_shared<SetupService>(PreferencesKey::instance());
  QPointer<SetupPage> self(this);
  SetupController::Push push = [self](QString path, std::any extra) -> QCoro::Task<std::optional<QVariant>> {
    AppRouter* router = self ? AppRouter::of(self) : nullptr;
    if (!router) co_return std::nullopt;
    // The satellites lie over the setup page, which keeps its state while they are open.
    QWidget* page = nullptr;
    if (path == QLatin1String("/setup/privacy")) {
      page = makeSetupPrivacyPage();
    } else if (path == QLatin1String("/setup/interface") && extra.type() == typeid(SetupInterfaceParams)) {
      page = makeSetupInterfacePage(std::any_cast<const SetupInterfaceParams&>(extra));
    } else {
      page = AppRouteList::instance().build(AppPageDestination::directRegions, RouteState{path, extra, path});
    }
    std::optional<QVariant> result = co_await router->pushRootPage(page);
    co_return result;
  };
  controller_ = new SetupController(std::move(service), std::move(push), this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  view_ = new SetupView([this](SetupAction action) { controller_->handleAction(action); });
  layout->addWidget(view_);
  connect(controller_, &PageCubitBase::stateChanged, this, &SetupPage::onState);
  onState();
}

SetupPage::~SetupPage() { controller_->close(); }

void SetupPage::onState() {
  const SetupPageState& state = controller_->state();
  std::optional<QString> failure;
  if (state.failure) failure = SetupController::failureText(AppLanguage::instance().l10n(), *state.failure);
  view_->render(state, controller_->requiresInterface(), failure);
  if (state.step == lastStep_) return;
  lastStep_ = state.step;
  if (state.step == SetupStep::complete) {
    if (AppRouter* router = AppRouter::of(this)) router->go(QStringLiteral("/connect"));
  }
}

QWidget* makeSetupInterfacePage(const SetupInterfaceParams& params) {
  const AppLocalizations& l10n = AppLanguage::instance().l10n();
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("setup-interface-page"));
  QPointer<QWidget> self(page);
  auto close = [self](std::optional<QVariant> value) {
    if (!self) return;
    if (AppRouter* router = AppRouter::of(self)) router->pop(self, std::move(value));
  };
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* backIcon = new QPushButton(page->layoutDirection() == Qt::RightToLeft ? QStringLiteral("\u2192")
                                                                               : QStringLiteral("\u2190"));
  backIcon->setToolTip(l10n.prototypeBack());
  QObject::connect(backIcon, &QPushButton::clicked, page, [close] { close(std::nullopt); });
  layout->addWidget(new PageAppBar(l10n.prototypeXrayOutboundInterface(), {}, nullptr, backIcon));
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(14, 16, 14, 24);
  column->addWidget(wrapped(l10n.prototypeInterfaceSelectionNotice(), "setup-interface-notice"));
  column->addSpacing(16);
  if (params.interfaces.empty()) column->addWidget(wrapped(l10n.prototypeTemporarilyUnavailable(), "setup-no-interfaces"));
  auto* group = new QButtonGroup(page);
  for (const OutboundInterfaceOption& option : params.interfaces) {
    const QString name = QString::fromStdString(option.name);
    QStringList details;
    if (option.isCurrent) details << l10n.prototypeCurrentInternetInterface();
    for (const std::string& address : option.addresses) details << QString::fromStdString(address);
    const QString detail = details.join(QStringLiteral(" \u00b7 "));
    auto* tile = new QRadioButton(detail.isEmpty() ? name : name + QLatin1Char('\n') + detail);
    tile->setObjectName(QStringLiteral("setup-interface-choice"));
    tile->setProperty("value", name);
    tile->setMinimumHeight(68);
    tile->setChecked(name == params.selected);
    group->addButton(tile);
    // Tapping a tile closes with its value, also when it is the current one.
    QObject::connect(tile, &QRadioButton::clicked, page, [close, name] { close(QVariant(name)); });
    column->addWidget(tile);
  }
  column->addStretch();
  scroll->setWidget(content);
  layout->addWidget(scroll, 1);
  auto* back = new QPushButton(l10n.prototypeBack());
  back->setObjectName(QStringLiteral("setup-interface-back"));
  QObject::connect(back, &QPushButton::clicked, page, [close] { close(std::nullopt); });
  layout->addWidget(new PageActionBar({back}));
  return page;
}

QWidget* makeSetupPrivacyPage() {
  const AppLocalizations& l10n = AppLanguage::instance().l10n();
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("setup-privacy-page"));
  QPointer<QWidget> self(page);
  auto close = [self] {
    if (!self) return;
    if (AppRouter* router = AppRouter::of(self)) router->pop(self);
  };
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* backIcon = new QPushButton(page->layoutDirection() == Qt::RightToLeft ? QStringLiteral("\u2192")
                                                                               : QStringLiteral("\u2190"));
  backIcon->setToolTip(l10n.prototypeBack());
  QObject::connect(backIcon, &QPushButton::clicked, page, close);
  layout->addWidget(new PageAppBar(l10n.prototypePrivacyPolicy(), {}, nullptr, backIcon));
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 48, 24, 28);
  column->setSpacing(24);
  column->addWidget(wrapped(l10n.prototypeNoDataUpload(), "setup-privacy-text"));
  column->addWidget(wrapped(l10n.prototypeConfiguredSourcesNotice(), "setup-privacy-text"));
  column->addWidget(wrapped(l10n.prototypeRegionPrivacyNotice(), "setup-privacy-text"));
  column->addStretch();
  layout->addWidget(content, 1);
  auto* back = new QPushButton(l10n.prototypeBack());
  QObject::connect(back, &QPushButton::clicked, page, close);
  layout->addWidget(new PageActionBar({back}));
  return page;
}

}  // namespace tovik
