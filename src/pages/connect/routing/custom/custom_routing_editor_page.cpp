/*
 * Builds the route editor's widgets and keeps them in step with the state of its controller. The
 * constructor makes a frame with a waiting view and an empty form and starts the load; the form is
 * filled at the first state that holds a loaded route. After that, user input goes to the
 * controller's setters and actions, and render() writes the resulting state back into the same
 * widgets. The rules are rows of a lazy list, bound by index and bound anew on each render.
 * Dragging a rule moves widgets about, and the order in the state changes only at the drop.
 */
#include "pages/connect/routing/custom/custom_routing_editor_page.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedLayout>

#include "pages/connect/routing/custom/custom_routing_texts.h"
#include "pages/connect/routing/custom/custom_rule_row.h"
#include "pages/shared/rows/lazy_row_list.h"
#include "pages/connect/routing/shared/routing_cards.h"
#include "pages/connect/routing/shared/routing_dns_settings_form.h"
#include "pages/connect/routing/shared/routing_layout_rules.h"
#include "pages/connect/routing/shared/routing_page_frame.h"
#include "pages/shared/controls/icon_progress_button.h"
#include "pages/shared/widgets/form_actions.h"
#include "pages/connect/routing/shared/routing_rows.h"
#include "pages/connect/routing/shared/routing_selection_settings_form.h"
#include "pages/connect/routing/shared/routing_sniffing_settings_form.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/dialog_surface.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/rows/settings_rows.h"
#include "pages/shared/transfer/configuration_transfer_platform.h"
#include "pages/shared/transfer/configuration_transfer_tools.h"
#include "pages/theme/color_manager.h"
#include "pages/theme/style_roles.h"

namespace tovik {

namespace {

constexpr int kEditorWidth = 1220;
constexpr int kActionsWidth = 1120;
constexpr int kSectionGap = 20;

// The number a rule row takes for its action.
int actionKind(RoutingRuleAction action) {
  switch (action) {
    case RoutingRuleAction::proxy: return 0;
    case RoutingRuleAction::direct: return 1;
    case RoutingRuleAction::block: return 2;
  }
  // Reached only by a value outside the enum, which is then shown as proxy. With no default case
  // in the switch, compilers can warn when a new action is left out.
  return 0;
}

}  // namespace

// The order matters: the controller is made first because it needs the completed transfer
// functions, the widgets that render() reaches without a null test come next, then host() takes
// the controller over, and the load starts last because it goes through holder().
CustomRoutingEditorPage::CustomRoutingEditorPage(SqlExecutor& database, ConnectionCoordinator& coordinator,
                                                 ConfigurationTransferService& transfer,
                                                 std::optional<std::int64_t> routeId,
                                                 CustomRoutingEditorController::Dependencies dependencies,
                                                 QWidget* parent)
    : PageHost(parent) {
  setObjectName(QStringLiteral("custom-routing-editor"));
  const AppLocalizations& t = texts();
  const ConfigurationTransferUi real = configurationTransferUi(this);
  ConfigurationTransferUi& transferUi = dependencies.transferUi;
  // Each function is filled in on its own, so a caller may replace one of them, such as the file
  // picker, and still get the window's real ones for the rest.
  if (!transferUi.pickTextFile) transferUi.pickTextFile = real.pickTextFile;
  if (!transferUi.readClipboard) transferUi.readClipboard = real.readClipboard;
  if (!transferUi.confirm) transferUi.confirm = real.confirm;
  if (!transferUi.saveFile) transferUi.saveFile = real.saveFile;
  auto made = std::make_unique<CustomRoutingEditorController>(database, coordinator, transfer, routeId, ui(),
                                                              std::move(dependencies));

  auto* body = new QWidget;
  stack_ = new QStackedLayout(body);
  waiting_ = new QWidget;
  auto* waitingColumn = new QVBoxLayout(waiting_);
  progress_ = new ButtonProgressIndicator(24);
  waitingColumn->addWidget(progress_, 0, Qt::AlignCenter);
  unreadable_ = kitLabel(t.prototypeCannotReadCustomRoute(), TextToken::routingRowDescription, ColorRole::foreground);
  unreadable_->setObjectName(QStringLiteral("custom-routing-unreadable"));
  unreadable_->setWordWrap(true);
  unreadable_->setAlignment(Qt::AlignCenter);
  waitingColumn->addWidget(unreadable_);
  // Takes up the spare height, which keeps the indicator and the message at the top of the page.
  waitingColumn->addStretch(1);
  stack_->addWidget(waiting_);
  // Stays empty until buildForm(): its fields need loaded values to start from.
  form_ = new QWidget;
  stack_->addWidget(form_);

  const FormActions actions = makeFormActions(QStringLiteral("custom-routing-cancel"),
                                              QStringLiteral("custom-routing-save"), t.prototypeSave());
  QPushButton* cancel = actions.cancel;
  // Leaves without a result, while a successful save or delete pops with the route's id.
  connect(cancel, &QPushButton::clicked, this, [this] { ui().pop(); });
  save_ = actions.save;
  connect(save_, &QPushButton::clicked, this, [this] { launch(QStringLiteral("Save custom route"), holder().save()); });

  auto* help =
      new PageHelpButton(t.prototypeCustomRouting(),
                         {t.prototypeRulesMatchInOrder(), t.prototypeCustomImportHint(), t.routingCustomDnsHint()});
  // Chosen by the id the page was opened with, so the title is right before the load has ended.
  const QString title = routeId ? t.routingNormalEditTitle() : t.routingNormalCreateTitle();
  const RoutingPageFrame frame =
      buildRoutingPageFrame(this, title, body, kEditorWidth, {cancel, save_}, kActionsWidth, {help});
  error_ = frame.error;
  error_.setSelectable(true);
  host(std::move(made));
  launch(QStringLiteral("Load custom route"), [this]() -> QCoro::Task<void> { co_await holder().load(); });
}

// The window's width decides, not the page's own, which is smaller when something stands beside
// it.
bool CustomRoutingEditorPage::compact() const { return isRoutingCompact(window()->width()); }

// Runs once, from the first render() that has a loaded route. Its sign of having run is name_,
// which identitySection() sets. The sections start from the values in the state, and later changes
// reach them through render().
void CustomRoutingEditorPage::buildForm() {
  const AppLocalizations& t = texts();
  const CustomRoutingEditorState& s = holder().state();
  auto* column = new QVBoxLayout(form_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kSectionGap);
  auto* description =
      kitLabel(t.routingNormalDescription(), TextToken::routingRowDescription, ColorRole::mutedForeground);
  description->setWordWrap(true);
  column->addWidget(description);
  column->addWidget(identitySection());
  column->addWidget(rulesSection());
  column->addWidget(proxyCard());

  dns_ = new RoutingDnsSettingsForm(
      s.dns, [this](RoutingDnsSettings dns) { holder().setDns(std::move(dns)); }, true, true);
  column->addWidget(dns_);
  // Made before the sniffing form because it is handed to that form instead of being added to this
  // column.
  fakeDns_ = makeRoutingFakeDnsRow(s.fakeDns, true, [this](bool on) { holder().setFakeDns(on); });
  sniffing_ = new RoutingSniffingSettingsForm(
      s.sniffing, [this](RoutingSniffingSettings sniffing) { holder().setSniffing(std::move(sniffing)); }, true,
      s.fakeDns, fakeDns_);
  column->addWidget(sniffing_);

  transfer_ = new ConfigurationTransferTools(holder().transfer(), false);
  SectionView::Options tools;
  tools.title = t.configurationTransferTitle();
  auto* transferSection = new SectionView(tools, transfer_);
  transferSection->setObjectName(QStringLiteral("custom-transfer-tools"));
  column->addWidget(transferSection);
}

// The name field, its error line and, for a stored route, the delete button. The field listens to
// textEdited, which Qt sends for the user's typing but not for setText(), so the name that
// render() writes back does not return to the controller as an edit.
QWidget* CustomRoutingEditorPage::identitySection() {
  const AppLocalizations& t = texts();
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 12, 16, 14);
  column->setSpacing(6);
  column->addWidget(kitLabel(t.configurationNameLabel(), TextToken::fieldLabel, ColorRole::foreground));
  name_ = new QLineEdit;
  name_->setObjectName(QStringLiteral("custom-routing-name"));
  name_->setAccessibleName(t.configurationNameLabel());
  setKitPlaceholder(name_, t.configurationNameHint());
  // The name rule counts code points, so the field itself does not cut a name short.
  connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) { holder().setName(text); });
  column->addWidget(name_);
  nameError_ = kitLabel(QString(), TextToken::routingRowDescription, ColorRole::destructive);
  nameError_->setObjectName(QStringLiteral("custom-routing-name-error"));
  nameError_->hide();
  column->addWidget(nameError_);
  // For a new route both deleteRoute_ and deleting_ stay null. They are made together, so the one
  // null test in render() covers both.
  if (holder().routeId()) {
    auto* deleteRow = new QHBoxLayout;
    deleteRoute_ = newKitButton(t.prototypeDeleteRoute());
    deleteRoute_->setObjectName(QStringLiteral("custom-routing-delete"));
    deleteRoute_->setAccessibleName(t.prototypeDeleteRoute());
    deleteRoute_->setIcon(kitThemeIcon(KitGlyph::close, &AppPalette::destructive));
    setVariant(deleteRoute_, ButtonVariant::outline);
    connect(deleteRoute_, &QPushButton::clicked, this,
            [this] { launch(QStringLiteral("Delete custom route"), holder().remove()); });
    deleteRow->addWidget(deleteRoute_);
    deleting_ = new ButtonProgressIndicator(16);
    deleting_->hide();
    deleteRow->addWidget(deleting_);
    deleteRow->addStretch(1);
    column->addLayout(deleteRow);
  }
  // Empty here; the count is written by render(), because it depends on the stored routes in the
  // state.
  routeCount_ = kitLabel(QString(), TextToken::routeCount, ColorRole::mutedForeground);
  SectionView::Options options;
  options.title = t.prototypeConfigurationName();
  options.action = routeCount_;
  auto* section = new SectionView(options, content);
  section->setObjectName(QStringLiteral("custom-identity"));
  return section;
}

// Three parts below each other: the hint for an empty list, the lazy list that renderRules()
// fills, and the fixed row for unmatched traffic. That last row is a plain widget outside the
// list, so it has no index and takes no part in counting, dragging or reordering.
QWidget* CustomRoutingEditorPage::rulesSection() {
  const AppLocalizations& t = texts();
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 4, 0, 4);
  column->setSpacing(0);
  emptyRules_ = kitLabel(t.routingEmptyRulesHint(), TextToken::routingRowDescription, ColorRole::mutedForeground);
  emptyRules_->setWordWrap(true);
  emptyRules_->setContentsMargins(16, 12, 16, 12);
  column->addWidget(emptyRules_);
  ruleList_ = new LazyRowList;
  ruleList_->setObjectName(QStringLiteral("custom-rules"));
  column->addWidget(ruleList_);

  // Unmatched traffic always goes through the VPN: this row cannot be edited, moved or deleted.
  auto* fallback = new QWidget;
  fallback->setObjectName(QStringLiteral("custom-rule-fallback"));
  auto* row = new QHBoxLayout(fallback);
  row->setContentsMargins(16, 10, 16, 10);
  row->setSpacing(12);
  auto* icon = new QLabel;
  icon->setPixmap(
      kitGlyph(KitGlyph::network, 20, ColorManager::instance().palette().iconForeground, devicePixelRatioF()));
  row->addWidget(icon);
  auto* texts2 = new QVBoxLayout;
  texts2->setSpacing(2);
  texts2->addWidget(kitLabel(t.prototypeOtherTraffic(), TextToken::ruleTitleDesktop, ColorRole::foreground));
  texts2->addWidget(
      kitLabel(t.prototypeWhenNoRuleMatches(), TextToken::routingRowDescription, ColorRole::mutedForeground));
  row->addLayout(texts2, 1);
  row->addWidget(kitLabel(t.prototypeUseVpn(), TextToken::ruleAction, ColorRole::primary));
  column->addWidget(fallback);

  addRule_ = newKitButton(t.prototypeAddRule());
  addRule_->setObjectName(QStringLiteral("custom-rule-add"));
  addRule_->setAccessibleName(t.prototypeAddRule());
  addRule_->setIcon(kitThemeIcon(KitGlyph::plus, &AppPalette::foreground));
  setVariant(addRule_, ButtonVariant::outline);
  // Without a position editRule() makes a new rule, which is added at the end when the rule page
  // returns one.
  connect(addRule_, &QPushButton::clicked, this, [this] { launch(QStringLiteral("Add rule"), holder().editRule()); });
  SectionView::Options options;
  options.title = t.routingOrderedRulesTitle();
  options.action = addRule_;
  auto* section = new SectionView(options, content);
  section->setObjectName(QStringLiteral("custom-rule-list"));
  return section;
}

// The settings of the proxy connection. The selection form also receives the entry count, here and
// on each render, so a change in the count row above it reaches it by way of the state.
QWidget* CustomRoutingEditorPage::proxyCard() {
  const AppLocalizations& t = texts();
  const CustomRoutingEditorState& s = holder().state();
  auto* card = new RoutingCard;
  card->setObjectName(QStringLiteral("custom-proxy-settings"));
  card->addWidget(new RoutingCardHeader(t.smartRoutingProxyConnection(), KitGlyph::network, std::nullopt, {}));
  entryCount_ =
      new RoutingEntryCountRow(static_cast<int>(s.entryCount), [this](int count) { holder().setEntryCount(count); });
  card->addWidget(entryCount_);
  selection_ = new RoutingSelectionSettingsForm(
      s.selection, [this](RoutingSelectionSettings selection) { holder().setSelection(std::move(selection)); }, true,
      static_cast<int>(s.entryCount));
  card->addWidget(selection_);
  fragment_ =
      makeRoutingFragmentRow(s.fragmentOutbound.has_value(), true, [this](bool on) { holder().setFragment(on); });
  card->addWidget(fragment_);
  return card;
}

// Draws the whole state and may run at any time after construction. Until a route is loaded the
// form's widgets do not exist, so everything that touches them stands below the early return.
void CustomRoutingEditorPage::render() {
  const CustomRoutingEditorState& s = holder().state();
  const bool loaded = s.original.has_value();
  // The form is built before it is put in front, so the stack does not switch to an empty widget.
  if (loaded && !name_) buildForm();
  stack_->setCurrentWidget(loaded ? form_ : waiting_);
  const bool waiting = s.processing || s.transferBusy;
  // Without a loaded route one of these two shows: the indicator while something runs, and the
  // message once the load has ended and there is still no route.
  progress_->setVisible(!loaded && waiting);
  unreadable_->setVisible(!loaded && !waiting);

  // The name is checked only after the load; before that the state holds no name or stored routes
  // to judge, and an error would be shown for nothing.
  const std::optional<QString> nameError = loaded ? holder().nameError() : std::nullopt;
  // The same conditions under which the controller's save() goes ahead, so an enabled button does
  // not lead to a click that does nothing.
  save_->setEnabled(!s.processing && !s.transferBusy && loaded && !nameError);
  save_->setBusy(s.saving);
  // Stands above the early return, so that the error of a failed load is shown too.
  error_.show(s.error);
  if (!loaded) return;

  const bool blocked = s.editingBlocked();
  // The whole form takes neither input nor focus while an operation runs.
  form_->setEnabled(!blocked);
  setKitText(routeCount_, texts().prototypeCustomRouteCount(holder().routeCount()));
  setKitFieldText(name_, s.name);
  name_->setReadOnly(blocked);
  nameError_->setVisible(nameError.has_value());
  setKitText(nameError_, nameError.value_or(QString()));
  name_->setProperty("invalid", nameError.has_value());
  // The border takes the palette's colour at this moment. An empty style sheet takes the border
  // away again once the name is accepted.
  name_->setStyleSheet(nameError ? QStringLiteral("QLineEdit { border: 1px solid %1; }")
                                       .arg(ColorManager::instance().palette().destructive.name())
                                 : QString());
  if (deleteRoute_) {
    // The button gives its place to the indicator while the route is being deleted. Other
    // operations leave it visible but disabled.
    deleteRoute_->setVisible(!s.deleting);
    deleteRoute_->setEnabled(!s.processing && !s.transferBusy);
    deleting_->setVisible(s.deleting);
  }
  addRule_->setEnabled(!blocked);
  // The same two heights as in resizeEvent(); the two places have to change together.
  addRule_->setMinimumHeight(compact() ? 48 : 42);
  renderRules();
  entryCount_->setState(static_cast<int>(s.entryCount), !blocked);
  selection_->setState(s.selection, !blocked, static_cast<int>(s.entryCount));
  fragment_->setState(s.fragmentOutbound.has_value(), !blocked);
  dns_->setState(s.dns, !blocked, true);
  // FakeDNS can always be switched off, but on only while sniffing is enabled.
  fakeDns_->setState(s.fakeDns, !blocked && (s.fakeDns || s.sniffing.enabled));
  sniffing_->setState(s.sniffing, !blocked, s.fakeDns);
  transfer_->setToolsDisabled(s.processing || s.transferBusy);
  transfer_->refresh();
}

// Gives the list a new description of its rows on each render: how many there are, how to make one
// and how to fill one again. The callbacks read the state when they are called and keep no copy of
// the rules.
void CustomRoutingEditorPage::renderRules() {
  const CustomRoutingEditorState& s = holder().state();
  emptyRules_->setVisible(s.rules.empty());
  // Only the rules in sight have rows; a change shows itself in the rows that exist.
  LazyRows rows;
  rows.count = static_cast<int>(s.rules.size());
  rows.create = [this](int index) {
    auto* row = new CustomRuleRow({}, {});
    row->setCompact(compact());
    // A new row is filled at once, so it has its texts and actions before the list shows it.
    bindRule(row, static_cast<std::size_t>(index));
    return row;
  };
  rows.bind = [this](QWidget* widget, int index) {
    // The cast holds because the list's row widgets come from the create function above, which
    // makes no other type.
    bindRule(static_cast<CustomRuleRow*>(widget), static_cast<std::size_t>(index));
  };
  rows.estimatedHeight = compact() ? 72 : 68;
  ruleList_->setRows(std::move(rows));
}

// Fills a row with rule `i` and gives it actions that remember this index. They are right only
// until the order changes; the next render binds the rows again with their new indexes. `i` must
// be below the number of rules, as it is not tested here.
void CustomRoutingEditorPage::bindRule(CustomRuleRow* row, std::size_t i) {
  const CustomRoutingEditorState& s = holder().state();
  const AppLocalizations& t = texts();
  CustomRuleRow::Content content;
  content.position = static_cast<int>(i);
  content.count = static_cast<int>(s.rules.size());
  content.name = customRuleName(t, s.rules[i]);
  content.summary = customRuleSummary(t, s.rules[i]);
  content.action = customRuleAction(t, s.rules[i]);
  content.actionKind = actionKind(s.rules[i].action);
  // Compares an optional index with `i`: with no rule selected it is unequal to every position,
  // and no row is marked.
  content.selected = s.selectedIndex() == i;
  content.enabled = !s.editingBlocked();
  CustomRuleRow::Actions actions;
  actions.open = [this, i] { launch(QStringLiteral("Edit rule"), holder().editRule(i)); };
  actions.remove = [this, i] { holder().deleteRule(i); };
  // The row may ask for a place outside the list. A target of -1 turns into a huge unsigned number
  // here, and reorder() refuses whatever is not below the number of rules.
  actions.moveTo = [this, i](int to) { holder().reorder(i, static_cast<std::size_t>(to)); };
  // A drag moves the row with the pointer and the others out of its way; the drop lands it
  // where it was shown. Every rule's place, in sight or not, comes from the list.
  actions.dragStarted = [this] {
    // The resting places are recorded once, at the start of the drag. Later moves are worked out
    // from them and not from where the widgets are by then, so the shifts do not add up. The
    // places of an earlier drag are cleared first.
    dragTops_.clear();
    dragHeights_.clear();
    for (int at = 0; at < ruleList_->count(); ++at) {
      dragTops_.push_back(ruleList_->rowTop(at));
      dragHeights_.push_back(ruleList_->rowHeight(at));
    }
  };
  // The delta counts from the start of the drag, as it is applied to the recorded places.
  actions.dragMoved = [this, i](int delta) { showDrag(i, delta); };
  actions.dropAt = [this, i](int delta) {
    std::vector<int> middles;
    // Three rows of height 68 have tops 0, 68 and 136, so their middles are 34, 102 and 170. Row 0
    // dropped with a delta of 80 is looked up at 34 + 80 = 114.
    for (std::size_t at = 0; at < dragTops_.size(); ++at) middles.push_back(dragTops_[at] + dragHeights_[at] / 2);
    // Without a recorded place for this row the target is its own index, and nothing is reordered.
    const std::size_t to = i < middles.size() ? ruleDropPosition(middles, middles[i] + delta, i) : i;
    // Puts the rows back to their resting places before the order changes. A drop at the starting
    // place brings no new state, so nothing else here would undo the shifts.
    showDrag(i, 0);
    if (to != i) holder().reorder(i, to);
  };
  row->setContent(std::move(content), std::move(actions));
}

// Null when the rule has no widget at the moment, which is normal for one out of sight.
CustomRuleRow* CustomRoutingEditorPage::ruleRow(int index) const {
  return static_cast<CustomRuleRow*>(ruleList_->widgetAt(index));
}

// Shows the drag of row `from` by `delta` pixels. The shifts are worked out for all rows, since
// any of them may have to make room, but only the rows that have widgets are moved.
void CustomRoutingEditorPage::showDrag(std::size_t from, int delta) {
  // The recorded places must fit the list: if a rule came or went since the drag began, indexing
  // them by the rows bound now could run past their end, so nothing is moved.
  if (dragTops_.size() != static_cast<std::size_t>(ruleList_->count())) return;
  const std::vector<int> shifts = ruleDragShifts(dragTops_, dragHeights_, 0, from, delta);
  for (const int at : ruleList_->boundRows()) {
    QWidget* row = ruleList_->widgetAt(at);
    // Only the vertical place changes. A row recorded at 136 with a shift of -68 is drawn at 68.
    row->move(row->x(), dragTops_[static_cast<std::size_t>(at)] + shifts[static_cast<std::size_t>(at)]);
  }
  // The dragged row is drawn over the others.
  if (QWidget* dragged = ruleList_->widgetAt(static_cast<int>(from))) dragged->raise();
}

// A resize brings no new state and so no render(); what depends on the window's width is updated
// here. It can arrive before the form is built, when ruleList_ and addRule_ are still null.
void CustomRoutingEditorPage::resizeEvent(QResizeEvent* event) {
  PageHost::resizeEvent(event);
  const bool nowCompact = compact();
  if (ruleList_) {
    // Just the rows that exist now are switched; those made later ask compact() when they are
    // created.
    for (const int index : ruleList_->boundRows())
      static_cast<CustomRuleRow*>(ruleList_->widgetAt(index))->setCompact(nowCompact);
  }
  if (addRule_) addRule_->setMinimumHeight(nowCompact ? 48 : 42);
}

}  // namespace tovik
