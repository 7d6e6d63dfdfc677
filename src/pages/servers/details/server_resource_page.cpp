#include "pages/servers/details/server_resource_page.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/async/launch.h"
#include "core/db/core_config_dao.h"
#include "core/errors/errors.h"
#include "pages/servers/details/server_details_routes.h"
#include "pages/servers/details/server_resource_json.h"
#include "pages/servers/server_labels.h"
#include "pages/servers/servers_controller.h"
#include "pages/shared/controls/icon_progress_button.h"
#include "pages/shared/end_flow_layout.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/rows/settings_rows.h"
#include "pages/theme/style_roles.h"
#include "service/servers/catalog/server_catalog.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {

namespace {

constexpr int kMaxPreviewHeight = 320;

}  // namespace

QWidget* serverResourceJsonPreview(const std::optional<QString>& text, const std::exception_ptr& failure) {
  auto* preview = new QPlainTextEdit;
  preview->setObjectName(QStringLiteral("server-resource-json-text"));
  preview->setAccessibleName(texts().serverConfigurationJson());
  preview->setReadOnly(true);
  preview->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  preview->setLayoutDirection(Qt::LeftToRight);
  preview->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  preview->verticalScrollBar()->setObjectName(QStringLiteral("server-resource-json-scrollbar"));
  preview->setFrameShape(QFrame::NoFrame);
  setTextStyle(preview, TextToken::runtimeCodeDesktop);
  if (failure) {
    preview->setPlainText(appFailureMessage(texts(), failure));
    setColorRole(preview, ColorRole::destructive);
  } else {
    preview->setPlainText(text.value_or(QString()));
    setColorRole(preview, ColorRole::foreground);
  }
  // Short texts take their own height; longer ones scroll inside 320 px. The style sheet's code
  // font is not applied yet, so the line height is taken generously.
  const int lines = preview->document()->blockCount();
  const int wanted = lines * (preview->fontMetrics().lineSpacing() + 4) + 24;
  preview->setFixedHeight(std::min(wanted, kMaxPreviewHeight));
  return preview;
}

ServerResourcePage::ServerResourcePage(ServerResourceParams params, SqlExecutor& database, QWidget* parent)
    : ServerDetailsPage(*params.servers, params.actions, parent), params_(params), database_(database) {
  setObjectName(QStringLiteral("server-resource-page"));
  redraw();
}

void ServerResourcePage::readJson(const CoreConfigData& row) {
  const QString key = QString::number(row.id) + QLatin1Char('\n') + row.type + QLatin1Char('\n') + row.name;
  if (key == readKey_) return;
  readKey_ = key;
  const QPointer<ServerResourcePage> self(this);
  SqlExecutor* database = &database_;
  const std::int64_t id = row.id;
  launch(this, QStringLiteral("Read server configuration"), [self, database, id, key]() -> QCoro::Task<void> {
    std::optional<QString> text;
    std::exception_ptr failure;
    try {
      const std::optional<CoreConfigData> stored = co_await CoreConfigDao(*database).searchRow(id);
      if (!stored) throw FormatError("Configuration database data is empty");
      text = serverResourceJsonText(*stored);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!self || self->readKey_ != key) co_return;
    self->json_ = text;
    self->jsonFailure_ = failure;
    self->redraw();
  });
}

void ServerResourcePage::build(QVBoxLayout* column) {
  const AppLocalizations& t = texts();
  ServersController& c = servers();
  const std::optional<CoreConfigData> found = [&]() -> std::optional<CoreConfigData> {
    for (const CoreConfigData& row : c.state().servers()) {
      if (row.id == params_.id) return row;
    }
    return std::nullopt;
  }();
  if (!found) {
    setTitle(t.prototypeServers());
    column->addWidget(noServers());
    return;
  }
  const CoreConfigData row = *found;
  const ServerLabels labels = c.labels();
  setTitle(labels.serverName(row));
  const bool provider = c.providerRow(row);
  const bool chosen = c.chosen(row);
  const bool busy = c.busy() || c.serverBusy(row);
  const bool selecting = c.state().selectingServers && c.state().selectingServers->kind == SelectionKind::server &&
                         c.state().selectingServers->id == row.id;
  const ServerDetailActions& act = actions();
  const std::int64_t id = row.id;
  auto server = [&act, id](ServerDetailAction action) -> std::function<void()> {
    if (!act.server) return {};
    return [run = act.server, action, id] { run(action, id); };
  };

  auto* buttons = new QWidget;
  auto* flow = new QHBoxLayout(buttons);
  flow->setContentsMargins(0, 0, 0, 0);
  flow->setSpacing(10);
  auto* use = new IconProgressButton(kitTextIcon(chosen ? KitGlyph::check : KitGlyph::network),
                                     chosen ? t.prototypeCurrentSelection() : t.prototypeUse());
  use->setObjectName(QStringLiteral("server-resource-use"));
  use->setAccessibleName(chosen ? t.prototypeCurrentSelection() : t.prototypeUse());
  use->setBusy(selecting);
  use->setEnabled(!busy && c.canChoose(row));
  connect(use, &QPushButton::clicked, this, [&c, row] { c.chooseRow(row); });
  flow->addWidget(use);
  flow->addWidget(button(provider ? t.providerViewConfiguration() : t.prototypeEditServer(),
                         QStringLiteral("server-resource-edit"), false, !busy, server(ServerDetailAction::edit)));
  if (!provider) {
    std::function<void()> test;
    if (act.test) test = [run = act.test, id] { run(id); };
    flow->addWidget(button(t.prototypeTestAgain(), QStringLiteral("server-resource-test"), false, !busy, test));
  }
  flow->addStretch(1);
  column->addWidget(buttons);

  QList<QWidget*> information;
  if (provider) {
    SettingRow::Options options{labels.serverName(row), std::nullopt, t.providerConfigurationTitle()};
    if (chosen) {
      auto* mark = new QLabel;
      mark->setPixmap(kitThemeIcon(KitGlyph::check, &AppPalette::primary).pixmap(18, 18));
      options.trailing = mark;
    }
    information << new SettingRow(options);
  } else {
    information << new SettingRow(SettingRow::Options{t.serverProtocol(), labels.protocol(row)});
  }
  SettingRow::Options source{t.prototypeSource(), c.sourceName(row)};
  if (row.subId != 0 && params_.showSource) {
    source.showChevron = true;
    ServersController* controller = &c;
    const auto actionsCopy = std::make_shared<const ServerDetailActions>(act);
    const std::int64_t subscriptionId = row.subId;
    source.onTap = [this, controller, actionsCopy, subscriptionId] {
      launch(this, QStringLiteral("Open subscription details"),
             [this, controller, actionsCopy, subscriptionId]() -> QCoro::Task<void> {
               co_await ui().push(sourceDetailsRoute(), ServerSourceParams{controller, subscriptionId, actionsCopy});
             });
    };
  }
  auto* sourceRow = new SettingRow(source);
  sourceRow->setObjectName(QStringLiteral("server-resource-source"));
  information << sourceRow;
  if (!provider)
    information << new SettingRow(SettingRow::Options{t.prototypeSpeedTest(), ServerLabels::health(t, row)});
  column->addWidget(section(t.serverResourceInformation(), information));

  if (provider) {
    auto* hint = new QLabel(t.providerViewConfigurationHint());
    hint->setWordWrap(true);
    setColorRole(hint, ColorRole::mutedForeground);
    column->addWidget(hint);
  }
  readJson(row);
  column->addWidget(section(t.serverConfigurationJson(), {serverResourceJsonPreview(json_, jsonFailure_)}));

  auto actionRow = [busy](const QString& title, std::optional<QString> hint, std::function<void()> run) {
    SettingRow::Options options{title, std::nullopt, std::move(hint)};
    options.onTap = std::move(run);
    options.enabled = !busy && options.onTap != nullptr;
    return new SettingRow(options);
  };
  QList<QWidget*> more;
  more << (provider ? actionRow(t.providerCopyAsRaw(), t.providerCopyAsRawHint(), server(ServerDetailAction::copy))
                    : actionRow(t.prototypeSaveAsLocalServer(), t.prototypeLocalCopyHint(),
                                server(ServerDetailAction::copy)));
  std::function<void()> favorite;
  if (act.toggleFavorite) favorite = [run = act.toggleFavorite, id] { run(id); };
  more << actionRow(row.favorite ? t.prototypeRemoveFavorite() : t.prototypeAddFavorite(), std::nullopt, favorite);
  if (ServerCatalog::isManual(row))
    more << actionRow(t.manualGroupMove(), std::nullopt, server(ServerDetailAction::move));
  more << actionRow(t.prototypeShare(), std::nullopt, server(ServerDetailAction::share));
  more << actionRow(t.prototypeDelete(), std::nullopt, server(ServerDetailAction::remove));
  column->addWidget(section(t.prototypeMoreActions(), more));
}

}  // namespace tovik
