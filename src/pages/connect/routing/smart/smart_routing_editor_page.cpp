/*
 * Shows one of two stacked views: a waiting view with a progress indicator or a Retry button, and
 * the option cards once the options are loaded. The constructor builds the frame and the waiting
 * view, hosts the controller and starts the load; the cards are built by the first render() that
 * finds loaded options. From then on data runs in a circle: a control calls the controller, the
 * controller changes its state, and render() writes the state back into the controls. Pickers,
 * loading and saving are coroutines started through launch(), while plain option changes call
 * updateOption() directly.
 */
#include "pages/connect/routing/smart/smart_routing_editor_page.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedLayout>

#include "pages/connect/routing/shared/routing_cards.h"
#include "pages/connect/routing/shared/routing_dns_settings_form.h"
#include "pages/connect/routing/shared/routing_layout_rules.h"
#include "pages/connect/routing/shared/routing_page_frame.h"
#include "pages/shared/controls/icon_progress_button.h"
#include "pages/shared/widgets/form_actions.h"
#include "pages/connect/routing/shared/routing_rows.h"
#include "pages/connect/routing/shared/routing_selection_settings_form.h"
#include "pages/connect/routing/shared/routing_setting_row.h"
#include "pages/connect/routing/shared/routing_sniffing_settings_form.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/dialog_surface.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/style_roles.h"

namespace tovik {

namespace {

constexpr int kEditorWidth = 1220;
constexpr int kActionsWidth = 1120;
// The gap in a wide window; resizeEvent() uses 16 in a compact one.
constexpr int kSectionGap = 20;

}  // namespace

// render() uses stack_, progress_, retry_, save_ and error_ without null checks, so they are all
// set before host() takes the controller.
SmartRoutingEditorPage::SmartRoutingEditorPage(SqlExecutor& database, ConnectionCoordinator& coordinator,
                                               SmartRoutingEditorService::Dependencies dependencies, QWidget* parent)
    : PageHost(parent) {
  setObjectName(QStringLiteral("smart-routing-editor"));
  const AppLocalizations& t = texts();
  auto made = std::make_unique<SmartRoutingEditorController>(database, coordinator, ui(), std::move(dependencies));

  auto* body = new QWidget;
  stack_ = new QStackedLayout(body);
  // Created without a parent; adding it to the stacked layout makes it a child of body, which then
  // deletes it.
  waiting_ = new QWidget;
  auto* waitingColumn = new QVBoxLayout(waiting_);
  progress_ = new ButtonProgressIndicator(24);
  waitingColumn->addWidget(progress_, 0, Qt::AlignCenter);
  retry_ = newKitButton(t.prototypeRetry());
  retry_->setAccessibleName(t.prototypeRetry());
  retry_->setObjectName(QStringLiteral("smart-routing-retry"));
  setVariant(retry_, ButtonVariant::text);
  // Runs the same load as the constructor does; render() shows the button only while nothing is
  // loaded and no load is running.
  connect(retry_, &QPushButton::clicked, this,
          [this] { launch(QStringLiteral("Load smart routing"), holder().load()); });
  waitingColumn->addWidget(retry_, 0, Qt::AlignCenter);
  waitingColumn->addStretch(1);
  stack_->addWidget(waiting_);
  // Added empty so that the stack has both views from the start; buildSections() fills it after
  // the first load.
  sections_ = new QWidget;
  stack_->addWidget(sections_);

  const FormActions actions =
      makeFormActions(QStringLiteral("smart-routing-cancel"), QStringLiteral("smart-routing-save"), t.prototypeSave());
  QPushButton* cancel = actions.cancel;
  // Pops without a result, and since only save() writes through the service, the edited draft is
  // dropped.
  connect(cancel, &QPushButton::clicked, this, [this] { ui().pop(); });
  save_ = actions.save;
  connect(save_, &QPushButton::clicked, this,
          [this] { launch(QStringLiteral("Save smart routing"), holder().save()); });

  const RoutingPageFrame frame =
      buildRoutingPageFrame(this, t.prototypeSmartRouting(), body, kEditorWidth, {cancel, save_}, kActionsWidth);
  error_ = frame.error;
  // holder() hands out the controller given here, so the load below has to start after this call.
  host(std::move(made));
  launch(QStringLiteral("Load smart routing"), [this]() -> QCoro::Task<void> { co_await holder().load(); });
}

// Must run only once: sections_ takes a single layout, and a second run would create every card
// again. render() ensures this by testing regions_, which directCard() sets. The options must be
// loaded, because several controls start from the draft's values.
void SmartRoutingEditorPage::buildSections() {
  auto* column = new QVBoxLayout(sections_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kSectionGap);
  column->addWidget(directCard());
  column->addWidget(proxyCard());

  const SmartRoutingEditorState& s = holder().state();
  const AppLocalizations& t = texts();
  // Made before the DNS form because the form takes the row in its constructor; the page keeps the
  // pointer to update the switch in renderSections().
  directDns_ = new OptionSwitch(
      KitGlyph::dns, t.prototypeDirectDns(), s.draft.directDns(), true, true,
      [this](bool on) { holder().updateOption("directDns", on); }, QStringLiteral("directDns"),
      t.prototypeDirectDnsHint());
  // The form reports its whole settings object, which replaces the "dns" key at once; the sniffing
  // and selection forms work the same way.
  dns_ = new RoutingDnsSettingsForm(
      s.draft.dns(), [this](RoutingDnsSettings dns) { holder().updateOption("dns", dns.toJson()); }, true,
      s.draft.directDns(), directDns_);
  column->addWidget(dns_);

  // FakeDNS is a key of its own in the draft, but its value also goes into the sniffing form,
  // because the two options limit each other.
  fakeDns_ = makeRoutingFakeDnsRow(s.draft.fakeDns(), true, [this](bool on) { holder().updateOption("fakeDns", on); });
  sniffing_ = new RoutingSniffingSettingsForm(
      s.draft.sniffing(),
      [this](RoutingSniffingSettings sniffing) { holder().updateOption("sniffing", sniffing.toJson()); }, true,
      s.draft.fakeDns(), fakeDns_);
  column->addWidget(sniffing_);
  column->addWidget(previewCard());
}

QWidget* SmartRoutingEditorPage::directCard() {
  const AppLocalizations& t = texts();
  auto* card = new RoutingCard;
  card->setObjectName(QStringLiteral("smart-direct-card"));
  card->addWidget(new RoutingCardHeader(t.smartRoutingDirectAndBlock(), KitGlyph::globe, std::nullopt,
                                        {t.prototypeDirectPrivateAddressesHint(), t.prototypeDirectAppleServicesHint(),
                                         t.directWindowsServicesHint(), t.prototypeBlockAdDomainsHint()}));
  RoutingSettingRow::Options regions;
  regions.icon = KitGlyph::globe;
  regions.title = t.prototypeDirectRegions();
  // Left empty here and filled by renderSections(), which runs in the same render() as the build.
  regions.value = QString();
  regions.onTap = [this] { launch(QStringLiteral("Choose direct regions"), holder().chooseRegions()); };
  regions.key = QStringLiteral("smart-direct-regions");
  regions_ = new RoutingSettingRow(regions);
  card->addWidget(regions_);
  struct Entry {
    KitGlyph icon;
    QString title;
    QString description;
    std::string key;
  };
  // The order is shared with the values list in renderSections(), which matches switches by index,
  // so an entry is added or moved in both places. key is the option's JSON name, passed to
  // updateOption() as it stands.
  const std::vector<Entry> entries = {
      {KitGlyph::address, t.prototypeDirectPrivateAddresses(), t.prototypeDirectPrivateAddressesHint(),
       "directPrivate"},
      {KitGlyph::globe, t.prototypeDirectAppleServices(), t.prototypeDirectAppleServicesHint(), "directApple"},
      {KitGlyph::globe, t.directWindowsServices(), t.directWindowsServicesHint(), "directWindows"},
      {KitGlyph::shield, t.prototypeBlockAdDomains(), t.prototypeBlockAdDomainsHint(), "blockAds"},
  };
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& entry = entries[i];
    // Copied so that the lambda owns its key; entries is gone when this method returns, before the
    // switch can be used.
    const std::string key = entry.key;
    // Starts off whatever the draft says; renderSections() sets the real value before render()
    // returns.
    auto* control = new AppSwitch(false, true, [this, key](bool on) { holder().updateOption(key, on); });
    control->setAccessibleName(entry.title);
    RoutingSettingRow::Options options;
    options.icon = entry.icon;
    options.title = entry.title;
    options.leading = control;
    options.description = entry.description;
    // With four entries i + 1 < 4 holds for i = 0 to 2, so the last row gets no divider.
    options.divider = i + 1 < entries.size();
    options.key = QString::fromStdString(key);
    auto* row = new RoutingSettingRow(options);
    card->addWidget(row);
    switches_.push_back({row, control, key});
  }
  return card;
}

QWidget* SmartRoutingEditorPage::proxyCard() {
  const AppLocalizations& t = texts();
  const SmartRoutingEditorState& s = holder().state();
  auto* card = new RoutingCard;
  card->setObjectName(QStringLiteral("smart-proxy-card"));
  card->addWidget(new RoutingCardHeader(t.smartRoutingProxyConnection(), KitGlyph::network, std::nullopt, {}));
  // Edits the stored count, whereas the selection form below gets the effective one: with a single
  // chosen server and an entryCount of 4, the row shows 4 and the form gets 1.
  entryCount_ = new RoutingEntryCountRow(static_cast<int>(s.draft.entryCount()),
                                         [this](int count) { holder().updateOption("entryCount", count); });
  card->addWidget(entryCount_);
  selection_ = new RoutingSelectionSettingsForm(
      s.draft.selection(),
      [this](RoutingSelectionSettings selection) { holder().updateOption("selection", selection.toJson()); }, true,
      static_cast<int>(holder().effectiveEntryCount()));
  card->addWidget(selection_);
  fragment_ =
      makeRoutingFragmentRow(s.draft.fragment(), true, [this](bool on) { holder().updateOption("fragment", on); });
  card->addWidget(fragment_);
  RoutingSettingRow::Options exit;
  exit.icon = KitGlyph::shield;
  exit.title = t.prototypeVpnFinalExit();
  exit.help = t.prototypeVpnFinalExitHint();
  exit.value = QString();
  exit.onTap = [this] { launch(QStringLiteral("Choose the final exit"), holder().chooseFinalExit()); };
  exit.divider = false;
  exit.key = QStringLiteral("smart-final-exit");
  finalExit_ = new RoutingSettingRow(exit);
  card->addWidget(finalExit_);
  return card;
}

QWidget* SmartRoutingEditorPage::previewCard() {
  const AppLocalizations& t = texts();
  auto* card = new RoutingCard;
  card->setObjectName(QStringLiteral("smart-preview-card"));
  card->addWidget(new RoutingCardHeader(t.prototypeRoutingPreview(), KitGlyph::info, std::nullopt, {}));
  auto* tiles = new QWidget;
  // Starts as a row; resizeEvent() turns it into a column in a compact window. It stays null until
  // the cards are built, which resizeEvent() checks for.
  tiles_ = new QBoxLayout(QBoxLayout::LeftToRight, tiles);
  tiles_->setContentsMargins(18, 0, 18, 12);
  tiles_->setSpacing(12);
  // The new labels are handed back through the pointers, so one lambda fills four members. A null
  // hint builds no second label, as for the direct and block tiles.
  const auto tile = [this](const QString& title, ColorRole accent, QLabel** text, QLabel** hint) {
    auto* frame = new QFrame;
    setKitRole(frame, KitRole::controlFrame);
    frame->setAttribute(Qt::WA_StyledBackground, true);
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);
    column->addWidget(kitLabel(title, TextToken::routingPreviewTitle, accent));
    *text = kitLabel(QString(), TextToken::routingRowValue, ColorRole::foreground);
    column->addWidget(*text);
    if (hint) {
      *hint = kitLabel(QString(), TextToken::routingRowDescription, ColorRole::mutedForeground);
      column->addWidget(*hint);
    }
    // Keeps the labels at the top when a neighbour makes the tile taller.
    column->addStretch(1);
    tiles_->addWidget(frame, 1);
  };
  tile(t.prototypeDirect(), ColorRole::success, &directTile_, nullptr);
  // The word reads the same in every language.
  tile(QStringLiteral("VPN"), ColorRole::primary, &vpnTile_, &vpnHint_);
  tile(t.prototypeBlock(), ColorRole::destructive, &blockTile_, nullptr);
  directTile_->setObjectName(QStringLiteral("smart-preview-direct"));
  vpnTile_->setObjectName(QStringLiteral("smart-preview-vpn"));
  blockTile_->setObjectName(QStringLiteral("smart-preview-block"));
  card->addWidget(tiles);
  auto* note = new QWidget;
  auto* noteColumn = new QVBoxLayout(note);
  noteColumn->setContentsMargins(18, 0, 18, 16);
  noteColumn->setSpacing(2);
  // Gets its rule count in renderSections(); the line added after it is fixed text.
  ruleSummary_ = kitLabel(QString(), TextToken::routingRowDescription, ColorRole::mutedForeground);
  noteColumn->addWidget(ruleSummary_);
  noteColumn->addWidget(
      kitLabel(t.prototypeRuleOrderMaintained(), TextToken::routingRowDescription, ColorRole::mutedForeground));
  card->addWidget(note);
  return card;
}

// What is visible depends on two facts, loaded and busy. Not loaded and busy shows the progress,
// not loaded and idle shows Retry, loaded and busy shows a working Save button with the controls
// locked, and loaded and idle lets the user edit.
void SmartRoutingEditorPage::render() {
  const SmartRoutingEditorState& s = holder().state();
  const bool loaded = s.original.has_value();
  // regions_ is null until the cards exist, so later renders skip the build. It has to happen
  // before renderSections() uses the pointers to the controls.
  if (loaded && !regions_) buildSections();
  stack_->setCurrentWidget(loaded ? sections_ : waiting_);
  progress_->setVisible(!loaded && s.busy);
  retry_->setVisible(!loaded && !s.busy);
  save_->setEnabled(!s.busy && loaded);
  // A first load is already shown by progress_, so the button shows work only once options are
  // loaded, as during a save.
  save_->setBusy(s.busy && loaded);
  error_.show(s.error);
  if (loaded) renderSections();
}

// Writes the draft into the controls and locks them while busy, so the shown options cannot move
// away from those being saved. No pointer is tested here, so the cards must have been built.
void SmartRoutingEditorPage::renderSections() {
  const SmartRoutingEditorState& s = holder().state();
  const SmartRoutingSettings& d = s.draft;
  const AppLocalizations& t = texts();
  const bool editing = !s.busy;
  const int entries = static_cast<int>(holder().effectiveEntryCount());

  regions_->setValue(holder().regionsSummary());
  regions_->setRowEnabled(editing);
  // Same order as entries in directCard(): values[i] belongs to switches_[i], and a shorter list
  // would be read past its end.
  const std::vector<bool> values = {d.directPrivate(), d.directApple(), d.directWindows(), d.blockAds()};
  for (std::size_t i = 0; i < switches_.size(); ++i) {
    switches_[i].control->showValue(values[i], editing);
    switches_[i].row->setRowEnabled(editing);
  }
  entryCount_->setState(static_cast<int>(d.entryCount()), editing);
  selection_->setState(d.selection(), editing, entries);
  fragment_->setState(d.fragment(), editing);
  // Three outcomes: no id reads as not set, an id with a known name shows the name, and an id
  // without one reads as temporarily unavailable.
  QString exitName = t.prototypeNotSet();
  if (d.finalExitId()) exitName = s.finalExitName.value_or(t.prototypeTemporarilyUnavailable());
  finalExit_->setValue(exitName);
  finalExit_->setRowEnabled(editing);
  directDns_->setState(d.directDns(), editing);
  dns_->setState(d.dns(), editing, d.directDns());
  // FakeDNS can always be switched off, but on only while sniffing is enabled.
  fakeDns_->setState(d.fakeDns(), editing && (d.fakeDns() || d.sniffing().enabled));
  sniffing_->setState(d.sniffing(), editing, d.fakeDns());

  setKitText(directTile_, holder().directPreview());
  setKitText(vpnTile_, holder().vpnPath());
  // One entry has nothing to spread over, so the hint appears from two on; a single chosen server
  // counts as 1 and hides it.
  vpnHint_->setVisible(entries >= 2);
  setKitText(vpnHint_, t.prototypeDistributedEntries(entries));
  setKitText(blockTile_, holder().blockPreview());
  // Counts compiled rules with the "direct" tag, not switched-on options, so the number need not
  // match the switches above.
  setKitText(ruleSummary_, t.prototypeSmartRuleSummary(static_cast<qint64>(holder().rulesFor("direct").size())));
}

// The width tested is the window's, not the page's own. Both blocks do nothing until the cards
// exist.
void SmartRoutingEditorPage::resizeEvent(QResizeEvent* event) {
  PageHost::resizeEvent(event);
  if (tiles_) {
    tiles_->setDirection(isRoutingCompact(window()->width()) ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
  }
  // sections_ exists from the constructor on but gets its layout only in buildSections(), hence
  // the second test.
  if (sections_ && sections_->layout()) {
    sections_->layout()->setSpacing(isRoutingCompact(window()->width()) ? 16 : kSectionGap);
  }
}

}  // namespace tovik
