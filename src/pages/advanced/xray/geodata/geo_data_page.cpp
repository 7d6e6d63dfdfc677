/*
 * Builds the page's widgets once and then redraws them from the holder's state. render() chooses
 * between spinner, failure with retry, and content, and turns the files, pending sources and
 * errors into flat item lists, which showItems() hands to the lazy row lists as callbacks. Those
 * callbacks reach createRow() for an empty widget and bindRow() for its content, both working from
 * members that render() filled just before. The buttons change no data themselves: they launch an
 * operation of the holder. A state change of the event bus runs render() too.
 */
#include "pages/advanced/xray/geodata/geo_data_page.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "pages/advanced/xray/geodata/geo_data_message_bar.h"
#include "pages/advanced/xray/geodata/geo_data_texts.h"
#include "pages/advanced/xray/xray_page_parts.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/controls/icon_progress_button.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/rows/lazy_row_list.h"
#include "pages/shared/rows/settings_rows.h"
#include "service/shared/event_bus/app_event_bus.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {

namespace {

// Plain text keeps markup characters in a message or file name literal.
QLabel* errorLine(const QString& text, Qt::LayoutDirection direction) {
  QLabel* line = xrayText(text, TextToken::supporting, ColorRole::destructive, true);
  line->setTextFormat(Qt::PlainText);
  alignToStart(line, direction);
  return line;
}

}  // namespace

GeoDataPage::GeoDataPage(GeoDataService& service, AppEventBus* bus, QWidget* parent) : PageHost(parent), bus_(bus) {
  setObjectName(QStringLiteral("geodata-page"));
  // Made first but handed over by host() near the end; the click handlers look up holder() when
  // pressed, not when connected.
  auto made = std::make_unique<GeoDataController>(service, ui());
  const AppLocalizations& texts = ui().texts();

  loading_ = new ButtonProgressIndicator(24);
  failure_ = xrayText(QString(), TextToken::supporting, ColorRole::destructive, true);
  failure_->setObjectName(QStringLiteral("geodata-failure"));
  failure_->setTextFormat(Qt::PlainText);
  retry_ = xrayButton(texts.prototypeRetry(), QStringLiteral("geodata-retry"), ButtonVariant::outline);

  updateDefaults_ = new IconProgressButton(kitTextIcon(KitGlyph::refresh), texts.prototypeUpdate());
  updateDefaults_->setObjectName(QStringLiteral("geodata-update-defaults"));
  updateDefaults_->setAccessibleName(texts.prototypeUpdate() + QLatin1Char(' ') + texts.prototypeDefaultRoutingData());
  setVariant(updateDefaults_, ButtonVariant::outline);
  defaultRows_ = new LazyRowList;
  defaultRows_->setObjectName(QStringLiteral("geodata-default-rows"));
  auto* defaults =
      new SectionView({.title = texts.prototypeDefaultRoutingData(), .action = updateDefaults_}, defaultRows_);

  customRows_ = new LazyRowList;
  customRows_->setObjectName(QStringLiteral("geodata-custom-rows"));
  add_ = new IconProgressButton(kitTextIcon(KitGlyph::plus), texts.prototypeAddDataSource());
  add_->setObjectName(QStringLiteral("geodata-add-source"));
  add_->setAccessibleName(texts.prototypeAddDataSource());
  setVariant(add_, ButtonVariant::outline);
  auto* customBody = new QWidget;
  auto* customColumn = new QVBoxLayout(customBody);
  customColumn->setContentsMargins(0, 0, 0, 0);
  customColumn->setSpacing(12);
  customColumn->addWidget(customRows_);
  customColumn->addWidget(add_);
  auto* custom = new SectionView({.title = texts.prototypeCustomRoutingData()}, customBody);

  updateAll_ = new IconProgressButton(kitTextIcon(KitGlyph::refresh), texts.prototypeUpdateAll());
  updateAll_->setObjectName(QStringLiteral("geodata-update-all"));
  updateAll_->setAccessibleName(texts.prototypeUpdateAll());
  auto* updateArea = new QWidget;
  auto* updateColumn = new QVBoxLayout(updateArea);
  updateColumn->setContentsMargins(0, 0, 0, 0);
  updateColumn->setSpacing(8);
  updateColumn->addWidget(updateAll_);
  updateColumn->addWidget(xrayText(texts.prototypeHttpsOnly(), TextToken::supporting, ColorRole::mutedForeground));

  content_ = new QWidget;
  auto* contentColumn = new QVBoxLayout(content_);
  contentColumn->setContentsMargins(0, 0, 0, 0);
  contentColumn->setSpacing(20);
  contentColumn->addWidget(defaults);
  contentColumn->addWidget(custom);
  contentColumn->addWidget(updateArea);

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  column->addWidget(loading_, 0, Qt::AlignCenter);
  column->addWidget(failure_);
  column->addWidget(retry_, 0, Qt::AlignLeft);
  column->addWidget(content_);
  column->addStretch(1);

  // The bar sits in the frame's bottom area, outside content_, so a message can appear while
  // loading or a failure hides the content.
  message_ = new GeoDataMessageBar;
  auto* bottom = new QWidget;
  auto* bottomColumn = new QVBoxLayout(bottom);
  bottomColumn->setContentsMargins(14, 0, 14, 10);
  bottomColumn->addWidget(message_);
  auto* frame = new XrayPageFrame(new PageAppBar(texts.prototypeRoutingData(), {new AppActivityIndicator(false, true)}),
                                  body, 980, bottom);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(frame);

  connect(retry_, &QPushButton::clicked, this,
          [this] { launch(QStringLiteral("Load routing data"), holder().initialize()); });
  // No row stands for the default files here; the row buttons pass the source they show to the
  // same method.
  connect(updateDefaults_, &QPushButton::clicked, this,
          [this] { launch(QStringLiteral("Update default routing data"), holder().updateSource(std::nullopt)); });
  connect(add_, &QPushButton::clicked, this,
          [this] { launch(QStringLiteral("Open add routing data"), holder().openAdd()); });
  connect(updateAll_, &QPushButton::clicked, this,
          [this] { launch(QStringLiteral("Update all routing data"), holder().updateAll()); });
  // The download flag lives in the bus, not in the holder's state, so its changes need a redraw of
  // their own. Without a bus, render() takes the flag as false.
  if (bus_) connect(bus_, &AppEventBus::stateChanged, this, [this] { render(); });
  // Comes after the widgets, which render() dereferences, and before the first load, which needs
  // holder().
  host(std::move(made));
  launch(QStringLiteral("Load routing data"), holder().initialize());
}

// The same three handlers serve each file row. The row passes in the file it shows at that moment,
// so they stay right when a widget is bound to another file.
GeoDataRowActions GeoDataPage::rowActions() {
  GeoDataRowActions actions;
  actions.open = [this](const GeoDataData& row) {
    launch(QStringLiteral("Open routing data file"), holder().openFile(row.id));
  };
  actions.update = [this](const GeoDataData& row) {
    launch(QStringLiteral("Update routing data"), holder().updateSource(row));
  };
  actions.remove = [this](const GeoDataData& row) {
    launch(QStringLiteral("Delete routing data"), holder().deleteSource(row));
  };
  return actions;
}

// Loading wins over failed, and either one hides the content. The message is followed before the
// early return, so it appears in those states as well; the lists are not given new rows until the
// state is ready again.
void GeoDataPage::render() {
  const GeoDataPageState& s = holder().state();
  const AppLocalizations& texts = ui().texts();
  const bool downloading = bus_ && bus_->state().downloading;
  const bool ready = !s.loading && !s.failed;
  loading_->setVisible(s.loading);
  failure_->setVisible(!s.loading && s.failed);
  retry_->setVisible(!s.loading && s.failed);
  content_->setVisible(ready);
  if (s.failed) setKitText(failure_, appFailureMessage(texts, s.failure));
  alignToStart(failure_, layoutDirection());
  message_->follow(s.message, s.messageSerial);
  if (!ready) return;

  // Set before the lists are filled, since bindRow() passes these flags to the rows. The values
  // follow the field order of GeoDataRowFlags.
  flags_ = GeoDataRowFlags{s.updatingAll, s.updating, s.deleting, downloading};
  // The enabled state follows work on the default files' key, while the spinner follows the bus's
  // download flag, whichever file is downloading.
  updateDefaults_->setEnabled(!s.fileBusy(kDefaultGeoDataKey));
  updateDefaults_->setBusy(downloading);

  // The files, then the error lines, as the lists show them.
  defaults_ = s.defaults();
  // Items refer to files by index into defaults_, so both must be replaced together. With two
  // files, an error under the default key and a failure of the second file, the list reads file 0,
  // file 1, error, error.
  std::vector<Item> defaultItems;
  for (std::size_t i = 0; i < defaults_.size(); ++i) defaultItems.push_back({Item::file, i, {}});
  // An error under the default key belongs to the group, so it is shown without a file name; the
  // lines after it name their file.
  if (const auto found = s.errors.find(kDefaultGeoDataKey); found != s.errors.end())
    defaultItems.push_back({Item::error, 0, found->second});
  for (const GeoDataFile& file : defaults_) {
    if (file.error)
      defaultItems.push_back({Item::error, 0, geoDataErrorLine(file.row, appFailureMessage(texts, file.error))});
  }
  showItems(defaultRows_, defaultItems, false);

  custom_ = s.custom();
  // A copy, because bindRow() finds the source through the item's index whenever the list binds a
  // row.
  pending_ = s.pending;
  std::vector<Item> customItems;
  // The note appears only when there is neither a custom file nor a pending source.
  if (custom_.empty() && pending_.empty()) customItems.push_back({Item::note, 0, texts.prototypeNoCustomRoutingData()});
  for (std::size_t i = 0; i < custom_.size(); ++i) customItems.push_back({Item::file, i, {}});
  // Error lines come after all the custom files, so each names its file. One file can give two:
  // its own error, then the one recorded under its id.
  for (const GeoDataFile& file : custom_) {
    if (file.error)
      customItems.push_back({Item::error, 0, geoDataErrorLine(file.row, appFailureMessage(texts, file.error))});
    if (const auto found = s.errors.find(file.row.id); found != s.errors.end())
      customItems.push_back({Item::error, 0, geoDataErrorLine(file.row, found->second)});
  }
  // A pending source has its error directly below it. Two custom files without errors and one
  // pending source with an error give file 0, file 1, pending 0, error.
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    customItems.push_back({Item::pending, i, {}});
    if (const auto found = s.errors.find(pending_[i].id); found != s.errors.end())
      customItems.push_back({Item::error, 0, geoDataErrorLine(pending_[i], found->second)});
  }
  showItems(customRows_, customItems, true);
  add_->setEnabled(!s.formBusy);

  updateAll_->setEnabled(s.canUpdateAll());
  updateAll_->setBusy(downloading);
}

// The items are copied into a member before setRows(), because the callbacks look them up by index
// when the list calls them, and render()'s local vector does not outlive render(). The captured
// custom flag selects which of the two item lists a callback reads.
void GeoDataPage::showItems(LazyRowList* list, const std::vector<Item>& items, bool custom) {
  (custom ? customItems_ : defaultItems_) = items;
  // The same rows of the same kinds keep their widgets, which show the new state in place.
  LazyRows rows;
  rows.count = static_cast<int>(items.size());
  // The kind decides which widget createRow() makes and which cast bindRow() uses, so a widget may
  // only be bound to items of the kind it was made for.
  rows.kind = [this, custom](int index) {
    return static_cast<int>((custom ? customItems_ : defaultItems_)[static_cast<std::size_t>(index)].kind);
  };
  rows.create = [this, custom](int index) {
    return createRow((custom ? customItems_ : defaultItems_)[static_cast<std::size_t>(index)], custom);
  };
  rows.bind = [this, custom](QWidget* widget, int index) {
    bindRow(widget, (custom ? customItems_ : defaultItems_)[static_cast<std::size_t>(index)], custom);
  };
  rows.estimatedHeight = 64;
  list->setRows(std::move(rows));
}

// Makes a row without content; bindRow() fills in the file, source or text. Rows of the custom
// list get Update and Delete buttons, those of the default list do not.
QWidget* GeoDataPage::createRow(const Item& item, bool custom) {
  const AppLocalizations& texts = ui().texts();
  switch (item.kind) {
    case Item::file: return new GeoDataFileRow(texts, custom, rowActions());
    case Item::pending:
      return new GeoDataPendingRow(
          texts,
          [this](const GeoDataData& row) {
            launch(QStringLiteral("Download routing data"), holder().updateSource(row));
          },
          [this](const GeoDataData& row) {
            launch(QStringLiteral("Delete routing data"), holder().deleteSource(row));
          });
    case Item::note: return xrayText(QString(), TextToken::supporting, ColorRole::mutedForeground);
    // Leaves the switch for the error line below, which also gives the function a return value
    // after the switch.
    case Item::error: break;
  }
  return errorLine(QString(), layoutDirection());
}

// The casts are unchecked and rely on createRow() having made the widget for the same kind. File
// rows are drawn from flags_, the snapshot of the last ready render(); pending rows take busy and
// deleting from the holder's state and only the download flag from the snapshot.
void GeoDataPage::bindRow(QWidget* widget, const Item& item, bool custom) {
  const AppLocalizations& texts = ui().texts();
  const GeoDataPageState& s = holder().state();
  switch (item.kind) {
    case Item::file:
      static_cast<GeoDataFileRow*>(widget)->showFile(texts, (custom ? custom_ : defaults_)[item.index], flags_);
      return;
    case Item::pending: {
      const GeoDataData& row = pending_[item.index];
      static_cast<GeoDataPendingRow*>(widget)->showSource(texts, row, s.fileBusy(row.id), s.deleting.contains(row.id),
                                                          flags_.downloading);
      return;
    }
    case Item::note:
    case Item::error: {
      auto* line = static_cast<QLabel*>(widget);
      setKitText(line, item.text);
      // Set on each bind, so a reused line follows the page's current direction.
      if (item.kind == Item::error) alignToStart(line, layoutDirection());
      return;
    }
  }
}

}  // namespace tovik
