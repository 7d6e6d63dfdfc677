/*
 * Edits the "apple" group of a policy draft on two pages: one for the system VPN's switches,
 * excluded networks and connection rules, one for the two lists of Wi-Fi names. An edit is written
 * with setValue under that group, and renderBody redraws the page from the controller. The VPN
 * page opens the Wi-Fi page as a child, and both sum up the rules in the same preview widget. Each
 * constructor builds its widgets before it hands the controller to host(), because the render code
 * uses them unchecked.
 */
#include "pages/advanced/platform/apple_pages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "pages/advanced/policy/tunnel_destination.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/dialog_surface.h"
#include "pages/shared/kit_glyph_view.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/kit_localizations.h"
#include "pages/theme/color_manager.h"
#include "pages/theme/style_roles.h"

namespace tovik {

namespace {

// The fallback covers a missing key and a value of another type alike: a stored 1 or "true" is not
// a boolean, so it gives the fallback. Callers pick the fallback per key, and it differs between
// switches.
bool flagAt(const Json& object, const char* key, bool fallback) {
  const auto found = object.find(key);
  return found != object.end() && found->is_boolean() ? found->get<bool>() : fallback;
}

// The same rule as flagAt, for strings: a number or null under the key gives the fallback instead
// of an exception.
QString textAt(const Json& object, const char* key, const QString& fallback) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? QString::fromStdString(found->get<std::string>()) : fallback;
}

// Drops names made only of spaces but leaves the others as typed: "Home", "  " and " Cafe" give
// "Home" and " Cafe", with the leading space kept.
QStringList nonBlank(const QStringList& names) {
  QStringList out;
  for (const QString& name : names) {
    if (!name.trimmed().isEmpty()) out << name;
  }
  return out;
}

// One Wi-Fi name: the glyph, a borderless field and the remove button inside one frame, which
// shows the row's state: the error colour while the name stands in the other list too, the
// accent while the field has the focus, the border colour otherwise.
class WifiInputRow : public QWidget {
 public:
  // The row paints the frame but the field gets the focus events, so the row watches the field to
  // know when to repaint. It does not take ownership here; the field becomes its child when it is
  // added to the row's layout.
  explicit WifiInputRow(QLineEdit* field) : field_(field) {
    setObjectName(QStringLiteral("apple-wifi-row"));
    field_->installEventFilter(this);
  }
  void setClash(bool clash) {
    // render calls this for every row each time, so an unchanged mark must not cost a repaint.
    if (clash == clash_) return;
    clash_ = clash;
    update();
  }
  bool clash() const { return clash_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette& palette = ColorManager::instance().palette();
    // The order matters: a clash keeps the error colour even while the field has the focus.
    const QColor edge = clash_ ? palette.destructive : field_->hasFocus() ? palette.ring : palette.border;
    painter.setPen(QPen(edge, 1));
    painter.setBrush(palette.card);
    // A one-pixel pen is centred on its path. Moving the path half a pixel inwards, so that a 200
    // by 40 row is traced from 0.5 to 199.5 and 39.5, keeps the line sharp and inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Only asks for a repaint; the colour is chosen later in paintEvent, when hasFocus() already
    // gives the new answer. The event is then passed on, so the field still handles it.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) update();
    return QWidget::eventFilter(watched, event);
  }

 private:
  QLineEdit* field_;
  bool clash_ = false;
};

}  // namespace

// --- Wi-Fi names

WifiNamesEditor::WifiNamesEditor(QString title, std::function<void(QStringList)> onChanged, QWidget* parent)
    : QWidget(parent), title_(std::move(title)), onChanged_(std::move(onChanged)) {
  // No name rows are made here. They appear with the first render or with the add button.
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  rows_ = new QVBoxLayout;
  rows_->setSpacing(12);
  column->addLayout(rows_);
  add_ = newKitButton(kitThemeIcon(KitGlyph::plus, &AppPalette::foreground), texts().prototypeAddWifi());
  add_->setAccessibleName(texts().prototypeAddWifi());
  setVariant(add_, ButtonVariant::outline);
  connect(add_, &QPushButton::clicked, this, [this] {
    // The new row has to be published at once. With two names this makes a third, empty field and
    // reports three names. If it were not reported, the next render would still be given two
    // values and would remove the row again.
    rebuild(int(fields_.size()) + 1);
    publish();
  });
  column->addWidget(add_, 0, Qt::AlignLeading);
}

// Brings the number of rows to count by removing from or adding to the end. Rows that stay keep
// their widgets, so a field being typed in does not lose its focus or cursor when a render follows
// each key press. It publishes nothing itself.
void WifiNamesEditor::rebuild(int count) {
  while (int(fields_.size()) > count) {
    QWidget* row = fields_.back()->parentWidget();
    fields_.pop_back();
    rows_->removeWidget(row);
    // deleteLater removes the row only when control is back in the event loop, so it is hidden
    // first to vanish at once.
    row->hide();
    row->deleteLater();
  }
  while (int(fields_.size()) < count) {
    const int number = int(fields_.size()) + 1;
    auto* field = new QLineEdit;
    field->setFrame(false);
    setKitRole(field, KitRole::searchField);
    setTextStyle(field, TextToken::rowValue);
    field->setAccessibleName(title_ + QLatin1Char(' ') + QString::number(number));
    // textEdited fires for typing only, not when the text is set by code, so filling the fields in
    // render does not come back as an edit.
    connect(field, &QLineEdit::textEdited, this, [this] { publish(); });
    auto* row = new WifiInputRow(field);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 4, 4, 4);
    line->setSpacing(10);
    line->addWidget(new KitGlyphView(KitGlyph::wifi, 16, &AppPalette::mutedForeground));
    // Adding the field to the row's layout makes the row its parent. The calls of parentWidget()
    // in this class, and the cast in render, depend on that.
    line->addWidget(field, 1);
    auto* remove = new QPushButton;
    remove->setIcon(kitThemeIcon(KitGlyph::close, &AppPalette::iconForeground));
    setVariant(remove, ButtonVariant::ghost);
    remove->setFixedSize(32, 32);
    const QString removeLabel = texts().prototypeRemoveWifi() + QLatin1Char(' ') + QString::number(number);
    setKitToolTip(remove, removeLabel);
    remove->setAccessibleName(removeLabel);
    // Captures the field and not its index, as indexes shift when an earlier row is removed.
    connect(remove, &QPushButton::clicked, this, [this, field] {
      const auto it = std::find(fields_.begin(), fields_.end(), field);
      // A removed row lives on until the event loop deletes it; a further click in that time finds
      // no field and does nothing.
      if (it == fields_.end()) return;
      QWidget* frame = field->parentWidget();
      fields_.erase(it);
      rows_->removeWidget(frame);
      frame->hide();
      // The button whose click is being handled is a child of this frame, so deleting the frame
      // directly would destroy the sender in the middle of its signal.
      frame->deleteLater();
      // Comes after the erase, so the list no longer holds the name: removing "B" from "A", "B",
      // "C" reports "A", "C". The render that follows then finds the number of rows already right.
      publish();
    });
    line->addWidget(remove);
    rows_->addWidget(row);
    // fields_ and rows_ must keep the same order, since render fills the fields by index and
    // publish reports them in this order.
    fields_.push_back(field);
  }
}

void WifiNamesEditor::render(const QStringList& values, const QStringList& otherList, bool enabled) {
  // While this is set publish does nothing, so no change made to the fields below can be reported
  // as the user's.
  rendering_ = true;
  rebuild(int(values.size()));
  // rebuild has just made one field per value, so the index is valid in both lists. Names are
  // compared as typed: "Home" clashes with "Home" but not with "home" or "Home ". Blank names are
  // left out, so an empty new row in each list marks neither.
  for (int i = 0; i < values.size(); ++i) {
    QLineEdit* field = fields_[std::size_t(i)];
    setKitFieldText(field, values[i]);
    // A name that also stands in the other list is marked by its row's frame.
    static_cast<WifiInputRow*>(field->parentWidget())
        ->setClash(!values[i].trimmed().isEmpty() && otherList.contains(values[i]));
    field->setEnabled(enabled);
    // The remove button is not stored, so it is looked up as the row's push button. Another push
    // button added to the row would make this lookup ambiguous.
    field->parentWidget()->findChild<QPushButton*>()->setEnabled(enabled);
  }
  add_->setEnabled(enabled);
  rendering_ = false;
}

// Reports the full list in row order, blank names included, and not just the field that changed.
// The blanks keep newly added rows alive through the next render.
void WifiNamesEditor::publish() {
  if (rendering_ || !onChanged_) return;
  QStringList out;
  for (QLineEdit* field : fields_) out << field->text();
  onChanged_(out);
}

// --- preview

AppleWifiPreview::AppleWifiPreview(bool showNetworkChoice, std::function<void()> edit,
                                   std::function<void(QString)> chooseAction, QWidget* parent)
    : QWidget(parent), showChoice_(showNetworkChoice) {
  // The flag decides whether the Ethernet buttons are created at all, and render tests the same
  // flag before it touches them. A caller that asks for them must also pass chooseAction, which is
  // called without a check.
  setCardLook(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 12, 14, 12);
  column->setSpacing(8);
  lines_ = new QVBoxLayout;
  lines_->setSpacing(6);
  column->addLayout(lines_);
  const AppLocalizations& t = texts();
  if (showChoice_) {
    column->addWidget(kitLabel(t.prototypeEthernet(), TextToken::appleRuleTitle, ColorRole::foreground));
    column->addWidget(kitLabel(t.prototypeWhenUsingEthernet(), TextToken::appleRuleHint, ColorRole::mutedForeground));
    auto* group = new QWidget;
    group->setObjectName(QStringLiteral("apple-network-action-choice"));
    auto* buttons = new QHBoxLayout(group);
    buttons->setContentsMargins(0, 0, 0, 0);
    connect_ = newKitButton(t.prototypeConnectAutomatically());
    connect_->setObjectName(QStringLiteral("ethernetAction-connect"));
    disconnect_ = newKitButton(t.prototypeDisconnectVpn());
    disconnect_->setObjectName(QStringLiteral("ethernetAction-disconnect"));
    for (QPushButton* button : {connect_, disconnect_}) {
      // No button group ties the two together; render sets both check marks from the stored
      // action.
      button->setCheckable(true);
      button->setMinimumWidth(88);
      buttons->addWidget(button);
    }
    buttons->addStretch(1);
    QObject::connect(connect_, &QPushButton::clicked, this,
                     [chooseAction] { chooseAction(QStringLiteral("connect")); });
    QObject::connect(disconnect_, &QPushButton::clicked, this,
                     [chooseAction] { chooseAction(QStringLiteral("disconnect")); });
    column->addWidget(group);
  }
  // This part does not depend on the rules, so it is built once and render leaves it alone.
  auto* fallback = new QHBoxLayout;
  fallback->addWidget(kitLabel(t.prototypeOtherWifiNetworks(), TextToken::appleRuleTitle, ColorRole::foreground), 1);
  fallback->addWidget(
      kitLabel(t.prototypeKeepCurrentConnection(), TextToken::appleFallbackPill, ColorRole::mutedForeground));
  column->addLayout(fallback);
  column->addWidget(
      kitLabel(t.prototypeKeepCurrentConnectionHint(), TextToken::appleRuleHint, ColorRole::mutedForeground));
  // Without an edit callback there is no button, which is why render tests edit_ before using it.
  if (edit) {
    edit_ = newKitButton(t.prototypeEditWifiRules());
    edit_->setObjectName(QStringLiteral("apple-edit-wifi"));
    setVariant(edit_, ButtonVariant::text);
    QObject::connect(edit_, &QPushButton::clicked, this, [edit] { edit(); });
    column->addWidget(edit_, 0, Qt::AlignTrailing);
  }
}

void AppleWifiPreview::render(const PolicyEditorController& holder) {
  const AppLocalizations& t = texts();
  // The rule lines are made anew on each call, as their number depends on which lists hold names.
  clearLayout(lines_);
  const QStringList connectNames = nonBlank(holder.strings("apple", "connectWifiSsids"));
  const QStringList disconnectNames = nonBlank(holder.strings("apple", "disconnectWifiSsids"));
  // Tested after the blanks are dropped, so a list with only a new, empty row still reads as
  // having no rules.
  if (connectNames.isEmpty() && disconnectNames.isEmpty()) {
    lines_->addWidget(kitLabel(t.prototypeNoWifiRules(), TextToken::appleRuleTitle, ColorRole::foreground));
    lines_->addWidget(
        kitLabel(t.prototypeOtherNetworkRulesApply(), TextToken::appleRuleHint, ColorRole::mutedForeground));
  }
  if (!connectNames.isEmpty()) {
    // The names stand joined between two translated pieces: for "Home" and "Cafe" the middle of
    // the sentence is "Home, Cafe". The disconnect line is built the same way, in the error
    // colour.
    lines_->addWidget(kitLabel(t.prototypeConnectTo() + QLatin1Char(' ') + connectNames.join(QStringLiteral(", ")) +
                                   QLatin1Char(' ') + t.prototypeThenConnectVpn(),
                               TextToken::appleRuleHint, ColorRole::foreground));
  }
  if (!disconnectNames.isEmpty()) {
    lines_->addWidget(kitLabel(t.prototypeConnectTo() + QLatin1Char(' ') + disconnectNames.join(QStringLiteral(", ")) +
                                   QLatin1Char(' ') + t.prototypeThenDisconnectVpn(),
                               TextToken::appleRuleHint, ColorRole::destructive));
  }
  const bool enabled = !holder.blocked();
  if (showChoice_) {
    // Without a stored action the connect button is checked. A string other than the two known
    // ones would leave both unchecked.
    const QString action = textAt(holder.group("apple"), "ethernetAction", QStringLiteral("connect"));
    connect_->setChecked(action == QStringLiteral("connect"));
    disconnect_->setChecked(action == QStringLiteral("disconnect"));
    connect_->setEnabled(enabled);
    disconnect_->setEnabled(enabled);
  }
  if (edit_) edit_->setEnabled(enabled);
}

// --- Apple system VPN

AppleVpnPage::AppleVpnPage(PolicyEditorContext context, PolicyEditorDraft draft, QWidget* parent)
    : PolicyDetailPage(QStringLiteral("apple-vpn-page"), texts().prototypeAppleSystemVpn(),
                       {texts().prototypeAllowLocalNetworkHint(), texts().prototypeBypassCellularServicesHint(),
                        texts().prototypeBypassApplePushHint(), texts().prototypeAllowDeviceCommunicationHint(),
                        texts().prototypeAlwaysOnHint(), texts().prototypeConnectOnDemandHint()}) {
  if (parent) setParent(parent);
  auto made = std::make_unique<AppleVpnController>(std::move(context), std::move(draft), ui());
  const AppLocalizations& t = texts();
  // Makes a switch tied to one key of the "apple" group. The key is captured by value because the
  // callback outlives this constructor, and it also forms the object name: "alwaysOn" gives
  // "apple-alwaysOn".
  const auto toggle = [this](const QString& title, const std::string& key) {
    auto* row = new PolicyToggle(title, [this, key](bool on) { holder().setValue(key, on, std::string("apple")); });
    row->setObjectName(QStringLiteral("apple-") + QString::fromStdString(key));
    return row;
  };

  // This panel stands in for the device's capabilities until they are known: the indicator while
  // they are being read, the notice with Retry when the read gave none.
  capabilities_ = new QWidget;
  auto* capabilityColumn = new QVBoxLayout(capabilities_);
  capabilityColumn->setContentsMargins(20, 20, 20, 20);
  capabilitiesLoading_ = new ButtonProgressIndicator(24);
  capabilityColumn->addWidget(capabilitiesLoading_, 0, Qt::AlignCenter);
  capabilitiesMissing_ = new QWidget;
  auto* missingColumn = new QVBoxLayout(capabilitiesMissing_);
  auto* unavailable = kitLabel(t.prototypeTemporarilyUnavailable(), TextToken::supporting, ColorRole::mutedForeground);
  unavailable->setAlignment(Qt::AlignCenter);
  missingColumn->addWidget(unavailable);
  QPushButton* retry = policyTextButton(t.prototypeRetry(), QStringLiteral("apple-capabilities-retry"));
  connect(retry, &QPushButton::clicked, this,
          [this] { launch(QStringLiteral("Read Apple capabilities"), holder().readCapabilities()); });
  missingColumn->addWidget(retry, 0, Qt::AlignCenter);
  capabilityColumn->addWidget(capabilitiesMissing_);
  body()->addWidget(capabilities_);

  capture_ = toggle(t.prototypeCaptureAllTraffic(), "captureAllTraffic");
  QList<QWidget*> policyRows{capture_};
  // The keys have to match those renderBody compares when it decides what is supported; a key it
  // does not test, such as allowLocalNetwork, counts as supported.
  for (const auto& [key, title] : std::vector<std::pair<std::string, QString>>{
           {"allowLocalNetwork", t.prototypeAllowLocalNetwork()},
           {"bypassCellularServices", t.prototypeBypassCellularServices()},
           {"bypassApplePushNotifications", t.prototypeBypassApplePush()},
           {"allowDeviceCommunication", t.prototypeAllowDeviceCommunication()}}) {
    PolicyToggle* row = toggle(title, key);
    row->setContentsMargins(24, 0, 0, 0);  // nested under capture
    // Kept with its key so renderBody can read each row's stored value in one loop.
    nested_.emplace_back(key, row);
    policyRows << row;
  }
  body()->addWidget(policySection(t.prototypeSystemVpnPolicy(), std::nullopt, policyRows));

  bypassDescription_ = kitLabel(QString(), TextToken::supporting, ColorRole::mutedForeground);
  bypassEditor_ = new QWidget;
  auto* bypassColumn = new QVBoxLayout(bypassEditor_);
  bypassColumn->setContentsMargins(0, 0, 0, 0);
  bypassColumn->setSpacing(12);
  networks_ = new ExcludedNetworks(QStringLiteral("apple-cidr-row"), std::nullopt, [this](QStringList list) {
    // Starts as an explicit array, so removing the last network stores an empty array and not
    // null.
    Json entries = Json::array();
    for (const QString& entry : list) entries.push_back(entry.toStdString());
    holder().setValue("excludedCidrs", std::move(entries), std::string("apple"));
  });
  bypassColumn->addWidget(networks_);
  bypassColumn->addWidget(
      kitLabel(t.appleExcludedNetworksInputHint(), TextToken::supporting, ColorRole::mutedForeground));
  body()->addWidget(policySection(t.prototypeBypassNetworks(), std::nullopt, {bypassDescription_, bypassEditor_}));

  alwaysOn_ = toggle(t.prototypeAlwaysOn(), "alwaysOn");
  onDemand_ = toggle(t.prototypeConnectOnDemand(), "onDemandEnabled");
  // The preview changes nothing itself: it reports the edit click and the chosen action, and this
  // page opens the child page or writes the draft.
  preview_ = new AppleWifiPreview(
      true, [this] { launch(QStringLiteral("Open Wi-Fi rules"), holder().openChild(appleWifiRoute())); },
      [this](QString action) { holder().setValue("ethernetAction", action.toStdString(), std::string("apple")); });
  body()->addWidget(
      policySection(t.prototypeAutomaticConnectionDisconnection(), std::nullopt, {alwaysOn_, onDemand_, preview_}));
  host(std::move(made));
  launch(QStringLiteral("Read Apple capabilities"), this->holder().readCapabilities());
}

// Redraws every section from the draft and the capabilities. Sections that do not apply are
// hidden, but their stored values stay, so turning a switch back brings the earlier choices with
// it.
void AppleVpnPage::renderBody() {
  const AppleVpnController& h = holder();
  const PolicyEditorPageState& s = h.state();
  const AppLocalizations& t = texts();
  const Json apple = h.group("apple");
  const bool enabled = !h.blocked();
  // Shown only while there are no capabilities; inside it, the next two lines make either the
  // indicator or the retry notice visible, never both.
  capabilities_->setVisible(!s.appleCapabilities);
  capabilitiesLoading_->setVisible(s.appleCapabilitiesLoading);
  capabilitiesMissing_->setVisible(!s.appleCapabilitiesLoading);
  const bool capture = flagAt(apple, "captureAllTraffic", false);
  capture_->render(capture, enabled, t.prototypeCaptureAllTrafficHint());
  // Capabilities not read yet count as unsupported, so the rows that need them stay locked until
  // the read succeeds.
  const bool exclusions = s.appleCapabilities && s.appleCapabilities->serviceExclusions;
  const bool devices = s.appleCapabilities && s.appleCapabilities->deviceCommunication;
  for (const auto& [key, row] : nested_) {
    row->setVisible(capture);
    std::optional<QString> hint;
    // A row is locked with a hint when the device lacks what it needs. With serviceExclusions
    // false and deviceCommunication true, both bypass rows are locked and the device communication
    // row stays usable.
    bool supported = true;
    if (key == "bypassCellularServices" && !exclusions) {
      supported = false;
      hint = t.tunSettingsPageExcludeCellularServicesTip();
    } else if (key == "bypassApplePushNotifications" && !exclusions) {
      supported = false;
      hint = t.tunSettingsPageExcludeAPNsTip();
    } else if (key == "allowDeviceCommunication" && !devices) {
      supported = false;
      hint = t.tunSettingsPageExcludeDeviceCommunicationTip();
    }
    // The stored value is shown even on a locked row. A missing key counts as on here, unlike
    // capture, always-on and on-demand, which count as off.
    row->render(flagAt(apple, key.c_str(), true), enabled && supported, hint);
  }
  setKitText(bypassDescription_, capture ? t.appleExcludedNetworksInactive() : t.appleExcludedNetworksHint());
  // With capture on, the editor gives way to a text saying the networks are inactive. The next
  // line still fills the hidden editor, so it is current when capture is turned off.
  bypassEditor_->setVisible(!capture);
  networks_->render(h.strings("apple", "excludedCidrs"), enabled);
  const bool alwaysOn = flagAt(apple, "alwaysOn", false);
  const bool onDemand = flagAt(apple, "onDemandEnabled", false);
  alwaysOn_->render(alwaysOn, enabled);
  // Always-on hides both the on-demand switch and the preview. If both flags are stored as true,
  // turning always-on off brings the two back, since the on-demand value was not changed.
  onDemand_->setVisible(!alwaysOn);
  onDemand_->render(onDemand, enabled);
  preview_->setVisible(!alwaysOn && onDemand);
  preview_->render(h);
}

// --- Wi-Fi rules

AppleWifiPage::AppleWifiPage(PolicyEditorContext context, PolicyEditorDraft draft, QWidget* parent)
    : PolicyDetailPage(QStringLiteral("apple-wifi-page"), texts().prototypeWifiRules(), {}) {
  if (parent) setParent(parent);
  auto made = std::make_unique<PolicyEditorController>(std::move(context), std::move(draft), ui());
  const AppLocalizations& t = texts();
  // Both editors differ only in title and key. Each writes its whole list under its own key, so an
  // edit in one does not touch the other's names.
  const auto editor = [this](const QString& title, const std::string& key) {
    return new WifiNamesEditor(title, [this, key](QStringList names) {
      Json list = Json::array();
      for (const QString& name : names) list.push_back(name.toStdString());
      holder().setValue(key, std::move(list), std::string("apple"));
    });
  };
  connectNames_ = editor(t.prototypeWifiConnectNetworks(), "connectWifiSsids");
  disconnectNames_ = editor(t.prototypeWifiDisconnectNetworks(), "disconnectWifiSsids");
  body()->addWidget(
      policySection(t.prototypeWifiConnectNetworks(), t.prototypeWifiConnectNetworksHint(), {connectNames_}));
  body()->addWidget(
      policySection(t.prototypeWifiDisconnectNetworks(), t.prototypeWifiDisconnectNetworksHint(), {disconnectNames_}));
  conflict_ = kitLabel(t.prototypeWifiActionConflict(), TextToken::supporting, ColorRole::destructive);
  conflict_->setObjectName(QStringLiteral("apple-wifi-conflict"));
  body()->addWidget(conflict_);
  // Shown here without the Ethernet choice and without an edit button, so both callbacks may be
  // empty.
  preview_ = new AppleWifiPreview(false, {}, {});
  body()->addWidget(preview_);
  body()->addWidget(policyNote(t.prototypeWifiExactMatchNotice(), true));
  // No read is launched after this, as the page shows only what the draft already holds.
  host(std::move(made));
}

void AppleWifiPage::renderBody() {
  const PolicyEditorController& h = holder();
  const bool enabled = !h.blocked();
  const QStringList connectList = h.strings("apple", "connectWifiSsids");
  const QStringList disconnectList = h.strings("apple", "disconnectWifiSsids");
  // Each editor gets its own list first and the other one second. Both are redrawn on every
  // change, so a name typed into one list marks its twin in the other as well.
  connectNames_->render(connectList, disconnectList, enabled);
  disconnectNames_->render(disconnectList, connectList, enabled);
  const bool conflict = h.wifiConflict();
  conflict_->setVisible(conflict);
  // With a name in conflict the preview would promise both connecting and disconnecting for it, so
  // the conflict text takes its place.
  preview_->setVisible(!conflict);
  preview_->render(h);
}

}  // namespace tovik
