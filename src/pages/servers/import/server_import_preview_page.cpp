/*
 * Shows what an import would add and, after the user confirms, what was added, on the same page.
 * The parsed preview is shared and read-only; whether it has been committed comes from the
 * controller's state, which render() reads. When that changes, render() rebuilds the rows and
 * switches the icon, labels and back action, while counts, visibility and button states are
 * refreshed on every call. Confirming and closing are left to the controller, which has to outlive
 * the page.
 */
#include "pages/servers/import/server_import_preview_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/async/launch.h"
#include "pages/shared/controls/icon_progress_button.h"
#include "pages/servers/import/import_feedback.h"
#include "pages/servers/import/server_import_controller.h"
#include "pages/shared/dialog_surface.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/rows/lazy_row_list.h"
#include "pages/theme/color_manager.h"
#include "pages/theme/style_roles.h"

namespace tovik {

namespace {

// One item: its name at the start, the detail at the end, half the width each, a line below. The
// list hands an item's row on to other items as it scrolls.
class PreviewItem : public QWidget {
 public:
  // Builds the row with empty labels; showItem() supplies the text. Equal stretch gives each label
  // half the width.
  PreviewItem() {
    auto* column = new QVBoxLayout(this);
    // With 10 above, 10 between and nothing below, the divider is the row's bottom edge and the
    // next row starts right under it.
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(10);
    auto* line = new QHBoxLayout;
    line->setSpacing(12);
    name_ = kitLabel(QString(), TextToken::serverMenuTitle, ColorRole::foreground);
    detail_ = kitLabel(QString(), TextToken::serverMenuHint, ColorRole::mutedForeground);
    // Leading and trailing follow the layout direction, so the name and detail change sides in
    // right-to-left languages.
    detail_->setAlignment(Qt::AlignTrailing | Qt::AlignTop);
    name_->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    line->addWidget(name_, 1, Qt::AlignTop);
    line->addWidget(detail_, 1, Qt::AlignTop);
    column->addLayout(line);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    setColorRole(divider, ColorRole::border);
    column->addWidget(divider);
  }
  // Sets both labels on every call, so a reused row keeps nothing of the item it showed before.
  void showItem(const QString& name, const QString& detail) {
    // The server's name is the user's: at the row's start side, in its own direction.
    setKitValue(name_, name);
    setKitText(detail_, detail);
  }

 private:
  QLabel* name_ = nullptr;
  QLabel* detail_ = nullptr;
};

}  // namespace

// Holds the widgets the base class needs at construction, so that members of this class can point
// to the same ones.
struct ServerImportPreviewPage::Parts {
  QWidget* body = nullptr;
  IconProgressButton* close = nullptr;
  IconProgressButton* confirm = nullptr;
};

// Delegates so that the body and both buttons exist before the base constructor runs with them in
// its options.
ServerImportPreviewPage::ServerImportPreviewPage(ServerImportController& controller,
                                                 std::shared_ptr<const ServerImportPreview> preview, QWidget* parent)
    : ServerImportPreviewPage(
          controller, std::move(preview),
          Parts{new QWidget,
                // Cancel until the servers are added, Close afterwards: the kit's Cancel look either way.
                newKitProgressButton(QStringLiteral("server-import-cancel"), texts().prototypeCancel(),
                                     ButtonVariant::outline),
                newKitProgressButton(QStringLiteral("server-import-confirm"), texts().prototypeConfirmAdd())},
          parent) {}

// Back leaves only this step, while close ends the whole flow. Both callbacks hold the controller
// by reference.
ServerImportPreviewPage::ServerImportPreviewPage(ServerImportController& controller,
                                                 std::shared_ptr<const ServerImportPreview> preview, Parts parts,
                                                 QWidget* parent)
    : ServerFormPage(Options{texts().prototypeImportPreview(),
                             parts.body,
                             {parts.close, parts.confirm},
                             false,
                             [&controller] { controller.closePage(); },
                             [&controller] { controller.closeFlow(); }},
                     parent),
      controller_(controller),
      preview_(std::move(preview)),
      close_(parts.close),
      confirm_(parts.confirm) {
  setObjectName(QStringLiteral("server-import-preview"));
  // Calls closeFlow before and after the commit; only the label changes.
  connect(close_, &QPushButton::clicked, this, [this] { controller_.closeFlow(); });
  connect(confirm_, &QPushButton::clicked, this, [this] {
    // The task captures the controller rather than the page, because confirm() closes this step
    // and the page may go before it ends.
    ServerImportController* controller = &controller_;
    launch(controller, QStringLiteral("Import confirm"), [controller] { return controller->confirm(); });
  });

  auto* column = new QVBoxLayout(parts.body);
  column->setContentsMargins(16, 16, 16, 0);
  column->setSpacing(12);

  summaryCard_ = new QWidget;
  summaryCard_->setObjectName(QStringLiteral("server-import-summary"));
  summaryCard_->setAttribute(Qt::WA_StyledBackground, true);
  setKitRole(summaryCard_, KitRole::card);
  auto* card = new QHBoxLayout(summaryCard_);
  card->setContentsMargins(16, 14, 16, 14);
  card->setSpacing(12);
  summaryIcon_ = new QLabel;
  card->addWidget(summaryIcon_, 0, Qt::AlignTop);
  auto* lines = new QVBoxLayout;
  lines->setSpacing(4);
  // The title and meta lines start empty and get their text in render(). The added line has a
  // fixed text, and render() only shows or hides it.
  summaryTitle_ = kitLabel(QString(), TextToken::importSummary, ColorRole::foreground);
  summaryMeta_ = kitLabel(QString(), TextToken::importSummaryMeta, ColorRole::mutedForeground);
  summaryAdded_ = kitLabel(texts().prototypeServersAdded(), TextToken::importSummaryMeta, ColorRole::success);
  lines->addWidget(summaryTitle_);
  lines->addWidget(summaryMeta_);
  lines->addWidget(summaryAdded_);
  card->addLayout(lines, 1);
  column->addWidget(summaryCard_);

  items_ = new LazyRowList;
  items_->setObjectName(QStringLiteral("server-import-items"));
  column->addWidget(items_);

  feedback_ = new ImportFeedback;
  column->addWidget(feedback_);
  stat_ = kitLabel(QString(), TextToken::importStat, ColorRole::mutedForeground);
  stat_->setObjectName(QStringLiteral("server-import-usable"));
  stat_->setAttribute(Qt::WA_StyledBackground, true);
  stat_->setContentsMargins(12, 10, 12, 10);
  column->addWidget(stat_);
  // Needs every widget above, since it fills the summary, the rows, the feedback and the usable
  // count.
  render();
}

// Flattens the four kinds of the preview into one list of name and detail pairs, then gives the
// row list a count and a way to fill a row by index. With 2 servers, 1 raw item and 1 asset the
// count is 4: index 2 is the raw item and index 3 the asset.
void ServerImportPreviewPage::renderItems(bool committed) {
  const AppLocalizations& t = texts();
  // Before the commit the detail tells the item's kind; afterwards it is the saved message with
  // the item's name.
  auto saved = [&t, committed](const QString& name, const QString& before) {
    return committed ? t.prototypeNameSaved(name) : before;
  };
  shownItems_.clear();
  for (const auto& row : preview_->servers) {
    // A server row may come without a name; it then gets an empty one instead of a read of a
    // missing value.
    const QString name = row.name.present() ? row.name.value() : QString();
    shownItems_.emplace_back(name, saved(name, t.prototypeLocalServer()));
  }
  for (const auto& raw : preview_->raw) {
    const QString name = QString::fromStdString(raw.name);
    shownItems_.emplace_back(name, saved(name, t.xrayRawPageTitle()));
  }
  for (const auto& route : preview_->customRoutes) {
    const QString name = QString::fromStdString(route.name);
    shownItems_.emplace_back(name, saved(name, t.prototypeCustomRouting()));
  }
  // Assets skip saved(), so their detail is the same before and after the commit.
  for (const auto& asset : preview_->assets) {
    shownItems_.emplace_back(QString::fromStdString(asset.file), t.prototypeDataSource());
  }
  LazyRows rows;
  rows.count = static_cast<int>(shownItems_.size());
  // The index is ignored because a new row is blank and can serve any item; bind fills it.
  rows.create = [](int) { return new PreviewItem; };
  // Reads shownItems_ whenever a row is bound, not just now. The vector must therefore keep
  // matching the count given to the list, and any change to it needs a new setRows.
  rows.bind = [this](QWidget* widget, int index) {
    // The cast holds because create makes nothing but PreviewItem widgets.
    const auto& [name, detail] = shownItems_[static_cast<std::size_t>(index)];
    static_cast<PreviewItem*>(widget)->showItem(name, detail);
  };
  rows.estimatedHeight = 44;
  items_->setRows(std::move(rows));
}

void ServerImportPreviewPage::render() {
  const ServerImportPageState& s = controller_.state();
  const AppLocalizations& t = texts();
  const std::optional<ServerImportResult>& result = s.committedResult;
  const bool committed = result.has_value();
  const ServerImportPreview& p = *preview_;
  const auto assets = static_cast<std::int64_t>(p.assets.size());
  // Entered only when the commit state differs from the one last shown, so a render for a busy
  // flag or an error doesn't rebuild the rows.
  if (shownCommitted_ != committed) {
    shownCommitted_ = committed;
    renderItems(committed);
    const AppPalette& palette = ColorManager::instance().palette();
    summaryIcon_->setPixmap(kitGlyph(committed ? KitGlyph::check : KitGlyph::info, 20,
                                     committed ? palette.running : palette.mutedForeground, devicePixelRatioF()));
    // Committed: the light success tint, without an outline.
    setKitRole(summaryCard_, committed ? KitRole::successPanel : KitRole::card);
    // After the commit Back and Esc close the whole flow.
    setBackAction(committed ? std::function<void()>() : std::function<void()>([this] { controller_.closePage(); }));
    close_->setLabel(committed ? t.buttonClose() : t.prototypeCancel());
    // The press handler stays the same, so Done also runs the controller's confirm().
    confirm_->setLabel(committed ? t.prototypeDone() : t.prototypeConfirmAdd());
  }
  setKitText(summaryTitle_, committed ? t.prototypeImportedLinks() : t.importPreviewPending());
  // After the commit the counts come from the result, except assets, which are taken from the
  // preview both times. A preview of 3 servers, 1 raw item, 1 route and 2 assets shows 7; if the
  // result reports 2 servers and the rest unchanged, it shows 6.
  if (committed) {
    setKitText(summaryMeta_, t.importPreviewResultSummary(result->serverCount + result->rawCount +
                                                          result->customRouteCount + assets));
  } else {
    setKitText(summaryMeta_,
               t.prototypeItemCount(static_cast<std::int64_t>(p.servers.size() + p.raw.size() + p.customRoutes.size()) +
                                    assets));
  }
  // Testing committed first keeps the empty result from being read.
  summaryAdded_->setVisible(committed && result->serverCount >= 1);
  // Depends on the preview alone: an import without servers has no usable count in either state,
  // while one whose result reports 0 servers still shows it.
  stat_->setVisible(!p.servers.empty());
  const std::int64_t usable = committed ? result->serverCount : static_cast<std::int64_t>(p.servers.size());
  setKitText(stat_, t.prototypeUsableNodes(usable));
  setColorRole(stat_, committed ? ColorRole::success : ColorRole::mutedForeground);
  setKitRole(stat_, committed ? KitRole::successPanel : KitRole::neutralPanel);
  // Passes true in both states, unlike the JSON form step, as there is no editor here to carry an
  // error.
  feedback_->render(t, s, true);
  // Both buttons are blocked by the busy flag, while the progress on the confirm button follows
  // locked().
  close_->setEnabled(!s.busy);
  confirm_->setEnabled(!s.busy);
  confirm_->setBusy(s.locked());
}

}  // namespace tovik
