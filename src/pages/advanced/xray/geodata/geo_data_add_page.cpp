/*
 * Shows a form for one custom data source and runs the add through its controller. Typed text and
 * the chosen type go to the controller, and render() brings its state back into the widgets. While
 * an add runs, the fields and every way out of the page are held back. The end of an add is
 * recognised in render() by comparing the busy state with that of the previous call, and success
 * closes the page.
 */
#include "pages/advanced/xray/geodata/geo_data_add_page.h"

#include <QEvent>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include "pages/advanced/xray/geodata/geo_data_message_bar.h"
#include "pages/advanced/xray/geodata/geo_data_rows.h"
#include "pages/advanced/xray/xray_page_parts.h"
#include "pages/shared/widgets/form_field.h"
#include "pages/shared/widgets/form_actions.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/controls/icon_progress_button.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/rows/settings_rows.h"
#include "service/shared/event_bus/app_event_bus.h"

namespace tovik {

namespace {

// An example address of a file, shown while the field is empty.
constexpr const char* kExampleAddress = "https://example.com/routing/custom.dat";

// File names and addresses read left to right in every language, so the direction is fixed here
// for both fields.
QLineEdit* formField(const QString& key) {
  auto* field = new QLineEdit;
  field->setObjectName(key);
  field->setLayoutDirection(Qt::LeftToRight);
  field->setClearButtonEnabled(false);
  return field;
}

}  // namespace

GeoDataAddPage::GeoDataAddPage(GeoDataService& service, AppEventBus* bus, QWidget* parent)
    : PageHost(parent), bus_(bus) {
  setObjectName(QStringLiteral("geodata-add-page"));
  auto made = std::make_unique<GeoDataController>(service, ui());
  const AppLocalizations& texts = ui().texts();

  typeField_ = new SettingSelect(
      QVariant(),
      {{QStringLiteral("ip"), QStringLiteral("GeoIP")}, {QStringLiteral("domain"), QStringLiteral("GeoSite")}},
      [this](const QVariant& value) {
        // Two values are offered, so anything but "ip" is taken as the domain type.
        holder().changeType(value.toString() == QLatin1String("ip") ? GeoDataType::ip : GeoDataType::domain);
      });
  typeField_->setObjectName(QStringLiteral("geodata-source-type-select"));
  typeField_->setAccessibleName(texts.prototypeDataType());
  name_ = formField(QStringLiteral("geodata-source-name"));
  name_->setAccessibleName(texts.prototypeSavedFileName());
  url_ = formField(QStringLiteral("geodata-source-url"));
  url_->setAccessibleName(texts.prototypeHttpsDownloadAddress());
  url_->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
  setKitPlaceholder(url_, QString::fromLatin1(kExampleAddress));
  error_ = xrayText(QString(), TextToken::supporting, ColorRole::destructive, true);
  error_->setObjectName(QStringLiteral("geodata-source-error"));
  // The message may contain characters that look like markup; as plain text they are shown as they
  // are.
  error_->setTextFormat(Qt::PlainText);
  auto* form = new QWidget;
  auto* formColumn = new QVBoxLayout(form);
  formColumn->setContentsMargins(0, 0, 0, 0);
  formColumn->setSpacing(16);
  formColumn->addWidget(labeledFormField(texts.prototypeDataType(), typeField_, QStringLiteral("geodata-source-type")));
  formColumn->addWidget(
      labeledFormField(texts.prototypeSavedFileName(), name_, QStringLiteral("geodata-source-name-field")));
  formColumn->addWidget(
      labeledFormField(texts.prototypeHttpsDownloadAddress(), url_, QStringLiteral("geodata-source-url-field")));
  formColumn->addWidget(
      xrayText(texts.geodataValidatedBeforeAdding(), TextToken::supporting, ColorRole::mutedForeground));
  formColumn->addWidget(error_);
  auto* section = new SettingSection({.title = texts.prototypeCustomRoutingData()}, {form});

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  column->addWidget(section);
  column->addStretch(1);

  cancel_ = newKitCancelButton(QStringLiteral("geodata-source-cancel"));
  add_ = new IconProgressButton(kitTextIcon(KitGlyph::plus), texts.prototypeAdd());
  add_->setObjectName(QStringLiteral("geodata-source-add"));
  add_->setAccessibleName(texts.prototypeAdd());
  message_ = new GeoDataMessageBar;
  auto* bottom = new QWidget;
  auto* bottomColumn = new QVBoxLayout(bottom);
  bottomColumn->setContentsMargins(0, 0, 0, 0);
  bottomColumn->setSpacing(0);
  auto* messageBox = new QWidget;
  auto* messageLayout = new QVBoxLayout(messageBox);
  messageLayout->setContentsMargins(14, 0, 14, 6);
  messageLayout->addWidget(message_);
  bottomColumn->addWidget(messageBox);
  bottomColumn->addWidget(new PageActionBar({cancel_, add_}));
  bar_ = new PageAppBar(texts.prototypeAddDataSource());
  auto* frame = new XrayPageFrame(bar_, body, 980, bottom);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(frame);

  // textEdited fires for the user's typing only, so the setText() calls in render() do not come
  // back to the controller as edits.
  connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) { holder().setName(text); });
  connect(url_, &QLineEdit::textEdited, this, [this](const QString& text) { holder().setUrl(text); });
  // Enter goes through the button's click(), which does nothing on a disabled button, so it cannot
  // start a second add while one runs.
  connect(name_, &QLineEdit::returnPressed, add_, &QPushButton::click);
  connect(url_, &QLineEdit::returnPressed, add_, &QPushButton::click);
  // Checks the state itself as well as relying on the button being disabled in render().
  connect(cancel_, &QPushButton::clicked, this, [this] {
    if (!holder().state().formBusy) ui().pop();
  });
  connect(add_, &QPushButton::clicked, this, [this] { launch(QStringLiteral("Add routing data"), holder().add()); });
  // The bus is optional. Its changes need a render of their own because the Add button's progress
  // also depends on the bus's downloading flag, which is not part of the controller's state.
  if (bus_) connect(bus_, &AppEventBus::stateChanged, this, [this] { render(); });
  // The widgets exist and the signals are connected by now, as render() uses nearly all of them
  // unchecked. The two calls after this need holder(), so they cannot come earlier.
  host(std::move(made));
  launch(QStringLiteral("Load routing data"), holder().initialize());
  holder().toggleAdd();
}

// Searches the whole window, because the shortcut may belong to a frame around this page. Only
// Escape shortcuts whose parent is this page or one of its ancestors are switched, so those of
// sibling pages or of widgets inside this page keep working. Calling it with false enables them
// again, which render() does whenever no add runs.
void GeoDataAddPage::holdBackKeys(bool hold) {
  // The app bar binds Escape to leaving the page it lies in (this page or a frame around it).
  for (QShortcut* shortcut : window()->findChildren<QShortcut*>()) {
    auto* owner = qobject_cast<QWidget*>(shortcut->parent());
    if (owner && (owner == this || owner->isAncestorOf(this)) && shortcut->key() == QKeySequence(Qt::Key_Escape)) {
      shortcut->setEnabled(!hold);
    }
  }
}

// Safe to repeat with the same state: only the refill of the fields and the closing of the page
// depend on what an earlier call saw.
void GeoDataAddPage::render() {
  const GeoDataPageState& s = holder().state();
  const AppLocalizations& texts = ui().texts();
  const bool busy = s.formBusy;
  typeField_->showValue(QString::fromLatin1(geoDataTypeCode(s.type)), !busy);
  // The example name follows the type, so switching from ip to domain changes geoip.dat to
  // geosite.dat while the field is empty.
  setKitPlaceholder(name_, s.type == GeoDataType::ip ? QStringLiteral("geoip.dat") : QStringLiteral("geosite.dat"));
  // The fields are refilled only when the controller raises the serial. Doing it on every render,
  // for instance on a bus change, would move the cursor while the user types. Both fields start
  // empty, which matches the initial serial of 0.
  if (s.fieldSerial != shownFieldSerial_) {
    name_->setText(holder().name());
    url_->setText(holder().url());
    shownFieldSerial_ = s.fieldSerial;
  }
  name_->setEnabled(!busy);
  url_->setEnabled(!busy);
  error_->setVisible(s.formError.has_value());
  setKitText(error_, s.formError.value_or(QString()));
  alignToStart(error_, layoutDirection());
  error_->setAccessibleDescription(QStringLiteral("alert"));
  cancel_->setEnabled(!busy);
  // While an add runs the page stays: Back, Escape and Cancel do nothing.
  if (QToolButton* back = bar_->backButton()) back->setEnabled(!busy);
  holdBackKeys(busy);
  add_->setEnabled(!busy);
  // Progress is also shown for a download reported by the bus, but only this form's own add
  // disables the button and keeps the page open.
  add_->setBusy(busy || (bus_ && bus_->state().downloading));
  message_->follow(s.message, s.messageSerial);

  // An add that ended with the form closed and no message succeeded: leave with true.
  const bool finished = wasBusy_ && !busy && !s.adding && !s.formError;
  // Stored before the pop, so that a render triggered while the page closes no longer sees a
  // finished add and cannot pop twice. As an example, an add that ends with a form error has
  // wasBusy_ true and busy false, yet finished stays false and the page remains open for a
  // correction.
  wasBusy_ = busy;
  // If another page lies on top by now, this one stays and does not pop.
  if (finished && ui().isCurrent()) ui().pop(QVariant(true));
}

}  // namespace tovik
