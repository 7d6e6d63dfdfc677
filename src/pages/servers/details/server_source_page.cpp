#include "pages/servers/details/server_source_page.h"

#include "pages/servers/usage/subscription_package_details.h"
#include "service/servers/subscription/subscription_user_info.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "pages/servers/details/server_details_routes.h"
#include "pages/servers/servers_controller.h"
#include "pages/servers/usage/subscription_package_details.h"
#include "core/async/launch.h"
#include "pages/shared/controls/icon_progress_button.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/rows/settings_rows.h"
#include "pages/theme/style_roles.h"
#include "service/servers/branding/subscription_brand.h"
#include "service/servers/subscription/subscription_user_info.h"

namespace tovik {

ServerSourcePage::ServerSourcePage(ServerSourceParams params, QWidget* parent)
    : ServerDetailsPage(*params.servers, params.actions, parent), id_(params.id) {
  setObjectName(QStringLiteral("server-source-page"));
  redraw();
}

void ServerSourcePage::build(QVBoxLayout* column) {
  const AppLocalizations& t = texts();
  const ServersPageState& s = servers().state();
  const auto found = s.catalog.sourcesById().find(id_);
  if (found == s.catalog.sourcesById().end()) {
    setTitle(t.prototypeSubscriptions());
    column->addWidget(noServers());
    return;
  }
  const SubscriptionData subscription = *found;
  setTitle(subscription.name);
  const bool busy = servers().sourceBusy(id_);
  const bool provider = servers().providerSource(subscription);
  const ServerDetailActions& act = actions();
  const std::int64_t id = id_;
  auto source = [&act, id](SourceDetailAction action) -> std::function<void()> {
    if (!act.source) return {};
    return [run = act.source, action, id] { run(action, id); };
  };

  if (const auto error = s.sourceErrors.find(id_); error != s.sourceErrors.end()) {
    auto* label = new QLabel(error->second);
    label->setObjectName(QStringLiteral("server-source-error"));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setAccessibleDescription(QStringLiteral("live"));
    setColorRole(label, ColorRole::destructive);
    column->addWidget(label);
  }

  auto* link = new SettingRow(SettingRow::Options{t.prototypeSubscriptionLink(), std::nullopt, subscription.url});
  link->setObjectName(QStringLiteral("server-source-link"));
  auto* buttons = new QWidget;
  auto* buttonRow = new QHBoxLayout(buttons);
  buttonRow->setContentsMargins(16, 12, 16, 12);
  buttonRow->setSpacing(10);
  auto* update = new IconProgressButton(kitTextIcon(KitGlyph::network), t.prototypeCheckForUpdates());
  update->setObjectName(QStringLiteral("server-source-update"));
  update->setAccessibleName(t.prototypeCheckForUpdates());
  update->setBusy(busy);
  update->setEnabled(!busy && act.source);
  if (auto run = source(SourceDetailAction::update)) connect(update, &QPushButton::clicked, this, run);
  buttonRow->addWidget(update);
  buttonRow->addWidget(button(t.prototypeEditSubscription(), QStringLiteral("server-source-edit"), false, !busy,
                              source(SourceDetailAction::edit)));
  buttonRow->addStretch(1);
  column->addWidget(section(
      t.prototypeSubscriptions(),
      {new SettingRow(SettingRow::Options{t.prototypeSubscriptionName(), subscription.name}), link,
       new SettingRow(SettingRow::Options{
           t.subscriptionModeTitle(), provider ? t.subscriptionModeProviderManaged() : t.subscriptionModeAppManaged()}),
       buttons}));

  const auto profile = SubscriptionBrand::readColorProfile(subscription.colorProfile);
  const bool logo = subscription.profileLogo.has_value() && !subscription.profileLogo->isEmpty();
  if (profile || logo) {
    QList<QWidget*> rows;
    std::function<void(bool)> toggle;
    if (act.setAppearanceEnabled) toggle = [run = act.setAppearanceEnabled, id](bool on) { run(id, on); };
    auto* appearance = new AppSwitch(subscription.appearanceEnabled, bool(toggle), toggle);
    appearance->setAccessibleName(t.providerAppearanceUse());
    SettingRow::Options use{t.providerAppearanceUse(), std::nullopt, t.providerAppearanceHint()};
    use.trailing = appearance;
    rows << new SettingRow(use);
    if (profile)
      rows << new SettingRow(SettingRow::Options{t.providerAppearanceTheme(), t.providerAppearanceProvided()});
    if (logo) rows << new SettingRow(SettingRow::Options{t.providerAppearanceLogo(), t.providerAppearanceProvided()});
    column->addWidget(section(t.providerAppearanceTitle(), rows));
  }

  // The provider's plan, when it reported one.
  if (const std::optional<SubscriptionUserInfo> info = SubscriptionUserInfo::fromSubscription(subscription)) {
    auto* plan = new SubscriptionPackageDetails(t, *info, id_, QDateTime::currentDateTime());
    column->addWidget(section(QString(), {plan}));
  }

  if (!provider) {
    std::vector<CoreConfigData> nodes;
    for (const CoreConfigData& row : s.servers()) {
      if (row.subId == id_) nodes.push_back(row);
    }
    QList<QWidget*> rows;
    if (nodes.empty()) {
      auto* empty = new QLabel(t.subscriptionModeNeedsRefresh());
      empty->setWordWrap(true);
      empty->setContentsMargins(16, 12, 16, 12);
      setColorRole(empty, ColorRole::mutedForeground);
      rows << empty;
    }
    for (const CoreConfigData& row : nodes) {
      const ServerDisplay display = s.catalog.display(row);
      SettingRow::Options options{display.name, std::nullopt, display.protocol};
      options.showChevron = true;
      ServersController* controller = &servers();
      const auto actionsCopy = std::make_shared<const ServerDetailActions>(act);
      const std::int64_t rowId = row.id;
      options.onTap = [this, controller, actionsCopy, rowId] {
        launch(this, QStringLiteral("Open server details"),
               [this, controller, actionsCopy, rowId]() -> QCoro::Task<void> {
                 co_await ui().push(serverResourceRoute(), ServerResourceParams{controller, rowId, false, actionsCopy});
               });
      };
      rows << new SettingRow(options);
    }
    auto* count = new QLabel(t.prototypeServerCount(static_cast<std::int64_t>(nodes.size())));
    setColorRole(count, ColorRole::mutedForeground);
    column->addWidget(section(t.serverNodesTab(), rows, count));
  }

  auto* bottom = new QWidget;
  auto* bottomColumn = new QVBoxLayout(bottom);
  bottomColumn->setContentsMargins(0, 0, 0, 0);
  bottomColumn->setSpacing(12);
  QPushButton* reinstall = button(t.reinstallSourceAction(), QStringLiteral("server-source-reinstall"), false, !busy,
                                  source(SourceDetailAction::reinstall));
  setVariant(reinstall, ButtonVariant::secondary);
  QPushButton* remove = button(t.deleteSourceAction(), QStringLiteral("server-source-delete"), false, !busy,
                               source(SourceDetailAction::remove));
  setVariant(remove, ButtonVariant::destructive);
  bottomColumn->addWidget(reinstall);
  bottomColumn->addWidget(remove);
  column->addWidget(bottom, 0, Qt::AlignLeading);
}

}  // namespace tovik
