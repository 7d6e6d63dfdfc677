/*
 * Shows one server from two sources: the holder's state drives the title, buttons and rows, while
 * a watch on the database row supplies the configuration text. After a state change, render
 * compares the row's shape with the one last built; a new shape rebuilds the column through build,
 * and fill then updates the widgets in place. The watch writes its result to json_ or jsonFailure_
 * and to the preview if there is one, so a text that arrives before the first build is kept for
 * it.
 */
#include "pages/servers/details/server_resource_page.h"

#include <QLabel>
#include <QPlainTextEdit>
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
#include "pages/shared/kit_text.h"
#include "pages/shared/rows/settings_rows.h"
#include "pages/shared/widget_page_ui.h"
#include "pages/theme/style_roles.h"
#include "service/servers/catalog/server_catalog.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {

namespace {

constexpr int kMaxPreviewHeight = 320;

}  // namespace

// The editor is made without a parent; the caller has to place it in a layout, which then takes
// ownership.
QPlainTextEdit* serverResourceJsonPreview(const std::optional<QString>& text, const std::exception_ptr& failure) {
  auto* preview = new QPlainTextEdit;
  preview->setObjectName(QStringLiteral("server-resource-json-text"));
  preview->setAccessibleName(texts().serverConfigurationJson());
  preview->setReadOnly(true);
  preview->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // JSON reads left to right even when the interface runs right to left.
  preview->setLayoutDirection(Qt::LeftToRight);
  // Its bar shows while the text is taller than the 320 px it may take, and only then.
  preview->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  preview->verticalScrollBar()->setObjectName(QStringLiteral("server-resource-json-scrollbar"));
  preview->setFrameShape(QFrame::NoFrame);
  setTextStyle(preview, TextToken::runtimeCodeDesktop);
  setMonospace(preview);
  showServerResourceJson(preview, text, failure);
  return preview;
}

void showServerResourceJson(QPlainTextEdit* preview, const std::optional<QString>& text,
                            const std::exception_ptr& failure) {
  // A failure wins over a text. With neither, as before the first database result, the preview is
  // empty.
  const QString shown = failure ? appFailureMessage(texts(), failure) : text.value_or(QString());
  setColorRole(preview, failure ? ColorRole::destructive : ColorRole::foreground);
  // The same text stays as it is: its selection and scroll position with it.
  if (preview->property("shownOnce").toBool() && preview->toPlainText() == shown) return;
  // Without this mark an empty first text would equal the new editor's own empty text, and the
  // height below would never be set.
  preview->setProperty("shownOnce", true);
  preview->setPlainText(shown);
  // Short texts take their own height; longer ones scroll inside 320 px. The style sheet's code
  // font is not applied yet, so the line height is taken generously.
  const int lines = preview->document()->blockCount();
  // With a line spacing of 16, five lines want 5 * 20 + 24 = 124 px and get them; fifteen want 324
  // and are held at 320.
  const int wanted = lines * (preview->fontMetrics().lineSpacing() + 4) + 24;
  preview->setFixedHeight(std::min(wanted, kMaxPreviewHeight));
}

// The base class dereferences params.servers before anything else runs, so it must not be null;
// the route checks that first.
ServerResourcePage::ServerResourcePage(ServerResourceParams params, SqlExecutor& database, QWidget* parent)
    : ServerDetailsPage(*params.servers, params.actions, parent), params_(params) {
  setObjectName(QStringLiteral("server-resource-page"));
  storedRow_ = CoreConfigDao(database).rowStream(params_.id);
  connect(storedRow_.get(), &QueryWatchBase::updated, this, &ServerResourcePage::storedRowChanged);
  connect(storedRow_.get(), &QueryWatchBase::failed, this, [this](std::exception_ptr error) {
    json_.reset();
    jsonFailure_ = std::move(error);
    // Forgetting what was read last lets the next row be read again even if it is unchanged, which
    // replaces the failure with its text.
    readFrom_.reset();
    if (preview_) showServerResourceJson(preview_, json_, jsonFailure_);
  });
}

void ServerResourcePage::storedRowChanged() {
  // The outer value tells whether the watch has a result, the inner one whether the row exists;
  // both absences end as nullopt.
  const std::optional<CoreConfigData> stored = storedRow_->current() ? *storedRow_->current() : std::nullopt;
  std::optional<QString> text;
  std::exception_ptr failure;
  if (stored) {
    const auto from = std::make_tuple(stored->data, stored->type, stored->name);
    // Only the data, type and name count as a change. Toggling the favourite, for instance, leaves
    // the text as it is and skips the parsing.
    if (readFrom_ == from) return;
    readFrom_ = from;
    try {
      text = serverResourceJsonText(*stored);
    } catch (...) {
      // A row that cannot be read becomes a message in the preview; the exception must not escape
      // into Qt's signal delivery.
      failure = std::current_exception();
    }
  } else {
    readFrom_.reset();
    failure = std::make_exception_ptr(FormatError("Configuration database data is empty"));
  }
  json_ = text;
  jsonFailure_ = failure;
  if (preview_) showServerResourceJson(preview_, json_, jsonFailure_);
}

// Collects what decides which widgets exist, as opposed to what they say. A row with subId 5 gets
// a source link only if showSource is set, and one with subId 0 never does.
ServerResourcePage::Shape ServerResourcePage::shapeOf(const std::optional<CoreConfigData>& row) const {
  if (!row) return {};
  return {true, servers().providerRow(*row), row->subId != 0 && params_.showSource, ServerCatalog::isManual(*row)};
}

void ServerResourcePage::render() {
  const std::optional<CoreConfigData> found = servers().state().catalog.server(params_.id);
  const Shape shape = shapeOf(found);
  // built_ is unset at first, so the first render builds the column even when the server is
  // missing and its shape is the empty one.
  if (shape != built_) {
    // Another kind of server (or none): its own widgets, made once.
    built_ = shape;
    // Calls build, which reads built_; the new shape must be stored before this.
    redraw();
  }
  if (!found) {
    setTitle(texts().prototypeServers());
    // The column holds just the "no servers" label here, so fill would have no widgets to update.
    return;
  }
  fill(*found);
}

void ServerResourcePage::build(QVBoxLayout* column) {
  const AppLocalizations& t = texts();
  ServersController& c = servers();
  // The old column is about to be retired. The watch's handlers write to preview_ whenever it is
  // set, so it must be null if this build ends early.
  use_ = nullptr;
  preview_ = nullptr;
  if (!built_ || !built_->found) {
    column->addWidget(noServers());
    return;
  }
  const Shape shape = *built_;
  const ServerDetailActions& act = actions();
  const std::int64_t id = params_.id;
  // Gives an empty function when the screen offers no server action, which the buttons and rows
  // below turn into a disabled control. The returned callback holds its own copy of the action,
  // not the reference.
  auto server = [&act, id](ServerDetailAction action) -> std::function<void()> {
    if (!act.server) return {};
    return [run = act.server, action, id] { run(action, id); };
  };

  auto* buttons = new QWidget;
  auto* flow = new QHBoxLayout(buttons);
  flow->setContentsMargins(0, 0, 0, 0);
  flow->setSpacing(10);
  use_ = new IconProgressButton(kitTextIcon(KitGlyph::unchosen), t.prototypeUse());
  use_->setObjectName(QStringLiteral("server-resource-use"));
  connect(use_, &QPushButton::clicked, this, [this, &c] {
    // The row is looked up at the click, because the one the page was built from may have changed
    // or gone.
    if (const std::optional<CoreConfigData> row = c.state().catalog.server(params_.id)) c.chooseRow(*row);
  });
  flow->addWidget(use_);
  edit_ = button(shape.provider ? t.providerViewConfiguration() : t.prototypeEditServer(),
                 QStringLiteral("server-resource-edit"), false, true, server(ServerDetailAction::edit));
  flow->addWidget(edit_);
  // Provider servers get no test button; fill takes the null as its absence.
  test_ = nullptr;
  if (!shape.provider) {
    std::function<void()> test;
    if (act.test) test = [run = act.test, id, shown = screenShownCheck(this)] { run(id, shown); };
    test_ = button(t.prototypeTestAgain(), QStringLiteral("server-resource-test"), false, true, test);
    flow->addWidget(test_);
  }
  flow->addStretch(1);
  column->addWidget(buttons);

  QList<QWidget*> information;
  // Cleared on each build, since a provider server and an ordinary one have different rows and
  // fill updates those that are set.
  providerRow_ = protocolRow_ = speedRow_ = nullptr;
  providerMark_ = nullptr;
  if (shape.provider) {
    SettingRow::Options options{QString(), std::nullopt, t.providerConfigurationTitle()};
    providerMark_ = new QLabel;
    providerMark_->setPixmap(kitThemeIcon(KitGlyph::check, &AppPalette::primary).pixmap(18, 18));
    options.trailing = providerMark_;
    providerRow_ = new SettingRow(options);
    information << providerRow_;
  } else {
    protocolRow_ = new SettingRow(SettingRow::Options{t.serverProtocol(), QString()});
    information << protocolRow_;
  }
  SettingRow::Options source{t.prototypeSource(), QString()};
  if (shape.sourceLink) {
    source.showChevron = true;
    ServersController* controller = &c;
    // The page pushed next needs shared ownership of the actions, and only a reference is at hand
    // here, so a copy is made.
    const auto actionsCopy = std::make_shared<const ServerDetailActions>(act);
    source.onTap = [this, controller, actionsCopy] {
      const std::optional<CoreConfigData> row = controller->state().catalog.server(params_.id);
      if (!row) return;
      const std::int64_t subscriptionId = row->subId;
      launch(this, QStringLiteral("Open subscription details"),
             [this, controller, actionsCopy, subscriptionId]() -> QCoro::Task<void> {
               co_await ui().push(sourceDetailsRoute(), ServerSourceParams{controller, subscriptionId, actionsCopy});
             });
    };
  }
  sourceRow_ = new SettingRow(source);
  sourceRow_->setObjectName(QStringLiteral("server-resource-source"));
  information << sourceRow_;
  if (!shape.provider) {
    speedRow_ = new SettingRow(SettingRow::Options{t.prototypeSpeedTest(), QString()});
    information << speedRow_;
  }
  column->addWidget(section(t.serverResourceInformation(), information));

  if (shape.provider) {
    auto* hint = newKitLabel(t.providerViewConfigurationHint());
    hint->setWordWrap(true);
    setColorRole(hint, ColorRole::mutedForeground);
    column->addWidget(hint);
  }
  // A rebuilt column starts with the last result of the watch, which would not send it again for a
  // mere change of shape.
  preview_ = serverResourceJsonPreview(json_, jsonFailure_);
  column->addWidget(section(t.serverConfigurationJson(), {preview_}));

  auto actionRow = [](const QString& title, std::optional<QString> hint, std::function<void()> run) {
    SettingRow::Options options{title, std::nullopt, std::move(hint)};
    options.onTap = std::move(run);
    // Tested on the option because run has been moved from by now.
    options.enabled = options.onTap != nullptr;
    return new SettingRow(options);
  };
  QList<QWidget*> more;
  copyRow_ =
      shape.provider
          ? actionRow(t.providerCopyAsRaw(), t.providerCopyAsRawHint(), server(ServerDetailAction::copy))
          : actionRow(t.prototypeSaveAsLocalServer(), t.prototypeLocalCopyHint(), server(ServerDetailAction::copy));
  more << copyRow_;
  std::function<void()> favorite;
  if (act.toggleFavorite) favorite = [run = act.toggleFavorite, id] { run(id); };
  favoriteRow_ = actionRow(t.prototypeAddFavorite(), std::nullopt, favorite);
  more << favoriteRow_;
  moveRow_ = nullptr;
  if (shape.manual) {
    moveRow_ = actionRow(t.manualGroupMove(), std::nullopt, server(ServerDetailAction::move));
    more << moveRow_;
  }
  shareRow_ = actionRow(t.prototypeShare(), std::nullopt, server(ServerDetailAction::share));
  more << shareRow_;
  std::function<void()> removeServer = server(ServerDetailAction::remove);
  // Preferred over the plain remove action because it also closes this page once the server is
  // deleted.
  if (act.removeServer) removeServer = [run = act.removeServer, id, leave = leaveLater()] { run(id, leave); };
  deleteRow_ = actionRow(t.prototypeDelete(), std::nullopt, removeServer);
  more << deleteRow_;
  column->addWidget(section(t.prototypeMoreActions(), more));
}

// Needs the column built for this row's shape: the use, edit, source and favourite widgets are
// used without a null check. Updating in place spares the scroll position and the text selection.
void ServerResourcePage::fill(const CoreConfigData& row) {
  const AppLocalizations& t = texts();
  ServersController& c = servers();
  const ServerLabels labels = c.labels();
  setTitle(labels.serverName(row));
  const bool chosen = c.chosen(row);
  const bool busy = c.busy() || c.serverBusy(row);
  // The kind is compared as well as the id, so a selection of another kind with the same number
  // does not show progress here.
  const bool selecting = c.state().selectingServers && c.state().selectingServers->kind == SelectionKind::server &&
                         c.state().selectingServers->id == row.id;
  const ServerDetailActions& act = actions();

  use_->setContent(kitTextIcon(chosen ? KitGlyph::check : KitGlyph::unchosen),
                   chosen ? t.prototypeCurrentSelection() : t.prototypeUse());
  use_->setBusy(selecting);
  use_->setEnabled(!busy && c.canChoose(row));
  edit_->setEnabled(!busy && act.server);
  if (test_) test_->setEnabled(!busy && act.test);
  if (providerRow_) {
    providerRow_->setTitle(labels.serverName(row));
    providerMark_->setVisible(chosen);
  }
  if (protocolRow_) protocolRow_->setValue(labels.protocol(row));
  sourceRow_->setValue(c.sourceName(row));
  if (speedRow_) speedRow_->setValue(ServerLabels::health(t, row));
  for (SettingRow* action : {copyRow_, moveRow_, shareRow_, deleteRow_}) {
    // The move row is null unless the server is a manual one.
    if (action) action->setRowEnabled(!busy && act.server);
  }
  favoriteRow_->setTitle(row.favorite ? t.prototypeRemoveFavorite() : t.prototypeAddFavorite());
  favoriteRow_->setRowEnabled(!busy && act.toggleFavorite);
}

}  // namespace tovik
