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
#include "pages/shared/rows/settings_rows.h"
#include "service/shared/event_bus/app_event_bus.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {

namespace {

QLabel* errorLine(const QString& text, Qt::LayoutDirection direction) {
  QLabel* line = xrayText(text, TextToken::supporting, ColorRole::destructive, true);
  line->setTextFormat(Qt::PlainText);
  alignToStart(line, direction);
  return line;
}

}  // namespace

GeoDataPage::GeoDataPage(GeoDataService& service, AppEventBus* bus, QWidget* parent) : PageHost(parent), bus_(bus) {
  setObjectName(QStringLiteral("geodata-page"));
  auto made = std::make_unique<GeoDataController>(service, ui());
  const AppLocalizations& texts = ui().texts();

  loading_ = new ButtonProgressIndicator(24);
  failure_ = xrayText(QString(), TextToken::supporting, ColorRole::destructive, true);
  failure_->setObjectName(QStringLiteral("geodata-failure"));
  failure_->setTextFormat(Qt::PlainText);
  retry_ = xrayButton(texts.prototypeRetry(), QStringLiteral("geodata-retry"), ButtonVariant::outline);

  updateDefaults_ = new IconProgressButton(kitTextIcon(KitGlyph::globe), texts.prototypeUpdate());
  updateDefaults_->setObjectName(QStringLiteral("geodata-update-defaults"));
  updateDefaults_->setAccessibleName(texts.prototypeUpdate() + QLatin1Char(' ') + texts.prototypeDefaultRoutingData());
  setVariant(updateDefaults_, ButtonVariant::outline);
  defaultRows_ = new RebuildColumn(0);
  auto* defaults =
      new SectionView({.title = texts.prototypeDefaultRoutingData(), .action = updateDefaults_}, defaultRows_);

  customRows_ = new RebuildColumn(0);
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

  updateAll_ = new IconProgressButton(kitTextIcon(KitGlyph::globe), texts.prototypeUpdateAll());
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
  connect(updateDefaults_, &QPushButton::clicked, this,
          [this] { launch(QStringLiteral("Update default routing data"), holder().updateSource(std::nullopt)); });
  connect(add_, &QPushButton::clicked, this,
          [this] { launch(QStringLiteral("Open add routing data"), holder().openAdd()); });
  connect(updateAll_, &QPushButton::clicked, this,
          [this] { launch(QStringLiteral("Update all routing data"), holder().updateAll()); });
  if (bus_) connect(bus_, &AppEventBus::stateChanged, this, [this] { render(); });
  host(std::move(made));
  launch(QStringLiteral("Load routing data"), holder().initialize());
}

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

void GeoDataPage::render() {
  const GeoDataPageState& s = holder().state();
  const AppLocalizations& texts = ui().texts();
  const bool downloading = bus_ && bus_->state().downloading;
  const bool ready = !s.loading && !s.failed;
  loading_->setVisible(s.loading);
  failure_->setVisible(!s.loading && s.failed);
  retry_->setVisible(!s.loading && s.failed);
  content_->setVisible(ready);
  if (s.failed) failure_->setText(appFailureMessage(texts, s.failure));
  alignToStart(failure_, layoutDirection());
  message_->follow(s.message, s.messageSerial);
  if (!ready) return;

  GeoDataRowFlags flags{s.updatingAll, s.updating, s.deleting, downloading};
  const GeoDataRowActions actions = rowActions();

  updateDefaults_->setEnabled(!s.fileBusy(kDefaultGeoDataKey));
  updateDefaults_->setBusy(downloading);
  const std::vector<GeoDataFile> defaults = s.defaults();
  QList<QWidget*> defaultWidgets = geoDataRows(texts, defaults, false, flags, actions);
  if (const auto found = s.errors.find(kDefaultGeoDataKey); found != s.errors.end())
    defaultWidgets << errorLine(found->second, layoutDirection());
  for (const GeoDataFile& file : defaults) {
    if (file.error)
      defaultWidgets << errorLine(geoDataErrorLine(file.row, appFailureMessage(texts, file.error)), layoutDirection());
  }
  defaultRows_->replace(defaultWidgets);

  const std::vector<GeoDataFile> custom = s.custom();
  QList<QWidget*> customWidgets;
  if (custom.empty() && s.pending.empty()) {
    customWidgets << xrayText(texts.prototypeNoCustomRoutingData(), TextToken::supporting, ColorRole::mutedForeground);
  }
  customWidgets << geoDataRows(texts, custom, true, flags, actions);
  for (const GeoDataFile& file : custom) {
    if (file.error)
      customWidgets << errorLine(geoDataErrorLine(file.row, appFailureMessage(texts, file.error)), layoutDirection());
    if (const auto found = s.errors.find(file.row.id); found != s.errors.end()) {
      customWidgets << errorLine(geoDataErrorLine(file.row, found->second), layoutDirection());
    }
  }
  for (const GeoDataData& row : s.pending) {
    customWidgets << pendingGeoDataRow(
        texts, row, s.fileBusy(row.id), s.deleting.contains(row.id), downloading,
        [this, row] { launch(QStringLiteral("Download routing data"), holder().updateSource(row)); },
        [this, row] { launch(QStringLiteral("Delete routing data"), holder().deleteSource(row)); });
    if (const auto found = s.errors.find(row.id); found != s.errors.end()) {
      customWidgets << errorLine(geoDataErrorLine(row, found->second), layoutDirection());
    }
  }
  customRows_->replace(customWidgets);
  add_->setEnabled(!s.formBusy);

  updateAll_->setEnabled(s.canUpdateAll());
  updateAll_->setBusy(downloading);
}

}  // namespace tovik
