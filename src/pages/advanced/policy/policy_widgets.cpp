/*
 * Builds the rows, sections and frame of the policy pages and redraws them from given values.
 * State flows inward through the render and setValue calls, where the page frame hands the holder
 * on to its action bar. User input flows outward through the callbacks passed to the constructors,
 * so no widget here changes the draft itself. Rows rearrange their existing labels on a resize
 * instead of making new ones, and take their minimum height from the window's width.
 */
#include "pages/advanced/policy/policy_widgets.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QStyle>

#include "pages/advanced/policy/policy_editor_controller.h"
#include "pages/advanced/policy/policy_layout_rules.h"
#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/controls/icon_progress_button.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/rows/settings_rows.h"
#include "pages/shared/widgets/form_actions.h"
#include "pages/theme/color_manager.h"

namespace tovik {

namespace {

// A widget that is not yet inside a window is its own window(), so until it is placed its own
// width is used.
double windowWidthOf(const QWidget* widget) {
  const QWidget* window = widget->window();
  return window ? window->width() : widget->width();
}

}  // namespace

void setTextLook(QWidget* widget, TextToken token, ColorRole role) {
  setTextStyle(widget, token);
  setColorRole(widget, role);
}

void setCardLook(QWidget* widget) {
  setKitRole(widget, KitRole::card);
  // Without this attribute a QWidget subclass may not paint the background its style sheet gives
  // it.
  widget->setAttribute(Qt::WA_StyledBackground, true);
}

// takeAt hands over the item but not its widget, so both are disposed of here. The layout itself
// stays and can be filled again.
void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // deleteLater waits for the event loop, which lets a row be cleared from within its own
      // signal; hiding it keeps the old row from showing until then.
      widget->hide();
      widget->deleteLater();
    }
    // A nested layout is its own item. It is emptied first because deleting a layout does not
    // delete the widgets it arranged.
    if (QLayout* inner = item->layout()) clearLayout(inner);
    delete item;
  }
}

// --- PolicyValueRow

PolicyValueRow::PolicyValueRow(QString label, QString value, QIcon icon, bool valueLeftToRight, QWidget* parent)
    : QWidget(parent), hasIcon_(!icon.isNull()) {
  auto* grid = new QGridLayout(this);
  // These sizes belong to policyValueRowSideBySide: 12 on each side make its 24, the column
  // spacing its 12, and the 20 wide icon with its gap its 32. Change them together.
  grid->setContentsMargins(12, 8, 12, 8);
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(4);
  if (hasIcon_) {
    icon_ = new QLabel(this);
    icon_->setPixmap(icon.pixmap(20, 20));
    icon_->setFixedSize(20, 20);
  }
  label_ = newKitLabel(label, this);
  setTextLook(label_, TextToken::settingsRow, ColorRole::foreground);
  label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  value_ = new QLabel(this);
  setTextLook(value_, TextToken::rowValue, ColorRole::mutedForeground);
  value_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  valueLeftToRight_ = valueLeftToRight;
  // Keeps a value that looks like markup from being shown as rich text.
  value_->setTextFormat(Qt::PlainText);
  setKitText(value_, shownValue(value));
  setMinimumHeight(48);
  relayout();
}

QString PolicyValueRow::shownValue(const QString& value) const {
  // Addresses and platform names read left to right inside a right-to-left page too; the
  // isolate keeps the row's alignment.
  if (!valueLeftToRight_ || value.isEmpty()) return value;
  // U+2066 opens a left-to-right isolate and U+2069 closes it. Both become part of the label's
  // text, so setValue compares the wrapped form and not the bare value.
  return QChar(0x2066) + value + QChar(0x2069);
}

void PolicyValueRow::setValue(const QString& value, ColorRole role) {
  const QString shown = shownValue(value);
  if (kitText(value_) != shown) setKitText(value_, shown);
  if (role != valueRole_) {
    valueRole_ = role;
    setColorRole(value_, role);
  }
  // A longer or shorter value can change whether both texts still fit on one line.
  relayout();
}

void PolicyValueRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  setMinimumHeight(int(policyRowMinHeight(std::nullopt, windowWidthOf(this))));
  relayout();
}

// Measures both texts unwrapped and picks the arrangement. Called from the constructor, on each
// resize and after each setValue, so it must be cheap when nothing changes.
void PolicyValueRow::relayout() {
  const double labelWidth = QFontMetrics(label_->font()).horizontalAdvance(label_->text());
  const double valueWidth = QFontMetrics(value_->font()).horizontalAdvance(value_->text());
  const bool stacked = !policyValueRowSideBySide(width(), hasIcon_, labelWidth, valueWidth);
  // The reading direction counts too, because the alignments set below are absolute and would stay
  // on the old side. laidOut_ lets the first call through.
  if (laidOut_ && stacked == stacked_ && rightToLeft_ == isRightToLeft()) return;
  rightToLeft_ = isRightToLeft();
  laidOut_ = true;
  stacked_ = stacked;
  auto* grid = static_cast<QGridLayout*>(layout());
  // Removing a widget from the grid leaves it a child of the row, so the same labels are placed
  // again in their new cells.
  if (icon_) grid->removeWidget(icon_);
  grid->removeWidget(label_);
  grid->removeWidget(value_);
  const int first = icon_ ? 1 : 0;
  if (icon_) grid->addWidget(icon_, 0, 0, stacked ? 2 : 1, 1, Qt::AlignTop);
  // A column keeps its stretch after its widget has left; the value column's old 4 would go on
  // taking width from a stacked row.
  for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 0);
  if (stacked) {
    grid->addWidget(label_, 0, first);
    grid->addWidget(value_, 1, first);
    value_->setWordWrap(true);
    // AlignAbsolute stops Qt from mirroring the side a second time. A stacked value starts on the
    // label's side: right in a right-to-left page, left otherwise.
    value_->setAlignment(Qt::AlignAbsolute | (isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    grid->setColumnStretch(first, 1);
  } else {
    grid->addWidget(label_, 0, first);
    grid->addWidget(value_, 0, first + 1);
    value_->setWordWrap(false);
    // Sides by the page's direction, not by the value's own (an address reads left to right).
    value_->setAlignment(Qt::AlignAbsolute | (isRightToLeft() ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    // 5 to 4 are the same shares, 5/9 and 4/9, that the texts were measured against.
    grid->setColumnStretch(first, 5);
    grid->setColumnStretch(first + 1, 4);
  }
}

// --- PolicyToggle

PolicyToggle::PolicyToggle(QString label, std::function<void(bool)> onChanged, QWidget* parent)
    : QWidget(parent), onChanged_(std::move(onChanged)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 6, 12, 6);
  row->setSpacing(12);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  label_ = newKitLabel(label, this);
  label_->setWordWrap(true);
  setTextLook(label_, TextToken::settingsRow, ColorRole::foreground);
  titles->addWidget(label_);
  hint_ = new QLabel(this);
  hint_->setWordWrap(true);
  setTextLook(hint_, TextToken::supporting, ColorRole::mutedForeground);
  hint_->hide();
  titles->addWidget(hint_);
  row->addLayout(titles, 1);
  // Kept so that the first render can append the switch after the titles.
  row_ = row;
  setMinimumHeight(48);
}

void PolicyToggle::render(bool value, bool enabled, const std::optional<QString>& hint) {
  if (!switch_) {
    // Made at the first drawing, so that it starts at its value instead of moving there.
    switch_ = new AppSwitch(value, true, [this](bool on) {
      if (!rendering_ && onChanged_) onChanged_(on);
    });
    switch_->setAccessibleName(kitText(label_));
    // The name is derived once, so the row needs its own object name before the first render.
    switch_->setObjectName(objectName().isEmpty() ? QString() : objectName() + QStringLiteral("-switch"));
    row_->addWidget(switch_, 0, Qt::AlignVCenter);
  }
  // Changing the switch from here may run the same callback as a user's change; the flag keeps a
  // redraw from being reported as an edit.
  rendering_ = true;
  if (switch_->isChecked() != value) switch_->setChecked(value);
  rendering_ = false;
  switch_->setEnabled(enabled);
  label_->setEnabled(enabled);
  hint_->setVisible(hint.has_value());
  if (hint) setKitText(hint_, *hint);
}

// A release outside the row does nothing, so a press can be abandoned by dragging away. The row
// changes the switch and leaves reporting to the switch's callback. Before the first render, or
// while disabled, a click has no effect.
void PolicyToggle::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && switch_ && switch_->isEnabled() &&
      rect().contains(event->position().toPoint())) {
    switch_->toggle();
  }
  QWidget::mouseReleaseEvent(event);
}

void PolicyToggle::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  setMinimumHeight(int(policyRowMinHeight(std::nullopt, windowWidthOf(this))));
}

// --- PolicyActions

PolicyActions::PolicyActions(bool paneMode, std::function<void()> onCancel, std::function<void()> onSave,
                             QWidget* parent)
    : QWidget(parent), paneMode_(paneMode) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The message scrolls inside its own panel, so a long one cannot push the buttons out of the
  // window.
  errorPanel_ = new QScrollArea(this);
  errorPanel_->setFrameShape(QFrame::NoFrame);
  errorPanel_->setWidgetResizable(true);
  error_ = new QLabel;
  error_->setObjectName(QStringLiteral("policy-error"));
  error_->setWordWrap(true);
  error_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  error_->setContentsMargins(16, 10, 16, 6);
  setTextLook(error_, TextToken::supporting, ColorRole::destructive);
  errorPanel_->setWidget(error_);
  errorPanel_->hide();
  column->addWidget(errorPanel_);

  const AppLocalizations& t = texts();
  cancel_ = newKitCancelButton(QStringLiteral("policy-cancel"));
  save_ = new IconProgressButton(kitTextIcon(KitGlyph::check), t.prototypeSave());
  save_->setObjectName(QStringLiteral("policy-save"));
  // Both callbacks are called without a check for being empty, unlike the toggle's, so callers
  // must pass real ones.
  connect(cancel_, &QPushButton::clicked, this, [onCancel] { onCancel(); });
  connect(save_, &QPushButton::clicked, this, [onSave] { onSave(); });
  column->addWidget(new PageActionBar({cancel_, save_}, 10, 980));
}

void PolicyActions::render(const PolicyEditorController& holder, bool saveAllowed) {
  const PolicyEditorPageState& s = holder.state();
  const AppLocalizations& t = texts();
  const std::optional<QString> panelError = holder.panelError();
  // An empty message counts as no error and hides the panel.
  const bool showError = panelError && !panelError->isEmpty();
  errorPanel_->setVisible(showError);
  if (showError) {
    setKitText(error_, *panelError);
    const QWidget* window = this->window();
    // In an 800 high window the panel may grow to 200: a 60 high message gets 60, a 300 high one
    // gets 200 and scrolls. Below a height of 192 the floor of 48 applies.
    const int limit = window ? window->height() / 4 : 200;
    errorPanel_->setMaximumHeight(std::max(48, limit));
    errorPanel_->setMinimumHeight(std::min(errorPanel_->maximumHeight(), error_->sizeHint().height()));
  }
  // A detail page can be left even during a load or save; only the pane's Cancel waits.
  cancel_->setEnabled(paneMode_ ? !s.busy : true);
  QString label = t.prototypeSave();
  // While connected, the words name what saving means for the tunnel, unless the holder asks for
  // the plain label.
  if (holder.connected() && !holder.plainSaveLabel()) {
    label = holder.emptyIncluded() ? t.prototypeDisconnectVpn() : t.prototypeSaveAndReconnect();
  }
  // The button keeps its icon; only its words change with the phase.
  save_->setLabel(label);
  save_->setAccessibleName(label);
  setKitToolTip(save_, label);
  save_->setBusy(s.busy);
  // Saving needs all three: no load or save running, no connection change under way, and the
  // page's own consent.
  save_->setEnabled(!s.busy && !holder.runtimeBusy() && saveAllowed);
}

// --- PolicyDetailScaffold

PolicyDetailScaffold::PolicyDetailScaffold(QString title, QStringList help, QWidget* body,
                                           std::function<void()> onCancel, std::function<void()> onSave,
                                           QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("policy-page"));
  setKitRole(this, KitRole::page);
  setAttribute(Qt::WA_StyledBackground, true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  QList<QWidget*> actions;
  if (!help.isEmpty()) actions << new PageHelpButton(title, help);
  bar_ = new PageAppBar(title, actions);
  column->addWidget(bar_);
  scroll_ = new QScrollArea;
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  content_ = new QWidget;
  auto* contentColumn = new QVBoxLayout(content_);
  // Starting margins only; resizeEvent replaces the side ones.
  contentColumn->setContentsMargins(14, 16, 14, 24);
  contentColumn->addWidget(widthLimited(body, 980));
  // Takes the spare height, so a short body stays at the top.
  contentColumn->addStretch(1);
  scroll_->setWidget(content_);
  column->addWidget(scroll_, 1);
  actions_ = new PolicyActions(false, std::move(onCancel), std::move(onSave));
  // Added below the scroll area and not inside it, so the buttons stay in view while the body
  // scrolls.
  column->addWidget(actions_);
}

// Redraws the action bar alone; the body is left as it is.
void PolicyDetailScaffold::render(const PolicyEditorController& holder, bool saveAllowed) {
  actions_->render(holder, saveAllowed);
}

void PolicyDetailScaffold::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The page's own width is used here, not the window's: 1000 gives a gutter of 40 on both sides.
  const int gutter = int(advancedPageGutter(event->size().width()));
  content_->layout()->setContentsMargins(gutter, 16, gutter, 24);
}

// --- pieces

QWidget* policySection(const QString& title, const std::optional<QString>& description, QList<QWidget*> rows,
                       QWidget* headerAction, const QString& key) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  // Adding a row to the layout makes it a child of the body, which owns it from then on.
  for (QWidget* row : rows) column->addWidget(row);
  SectionView::Options options;
  options.title = title;
  options.subtitle = description;
  options.action = headerAction;
  auto* section = new SectionView(options, body);
  if (!key.isEmpty()) section->setObjectName(key);
  return section;
}

// The child's maximum width and size policy are overwritten. With 1400 available and a limit of
// 980, the remaining 420 is split into 210 on each side; below the limit the 1 to 1000 stretch
// leaves the child nearly the whole width.
QWidget* widthLimited(QWidget* child, int maxWidth) {
  auto* frame = new QWidget;
  auto* row = new QHBoxLayout(frame);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  child->setMaximumWidth(maxWidth);
  child->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  row->addStretch(1);
  row->addWidget(child, 1000);
  row->addStretch(1);
  return frame;
}

QWidget* policyNote(const QString& text, bool withIcon, ColorRole role) {
  auto* note = new QWidget;
  auto* row = new QHBoxLayout(note);
  row->setContentsMargins(4, 4, 4, 4);
  row->setSpacing(8);
  if (withIcon) {
    auto* icon = new QLabel;
    icon->setPixmap(kitIcon(KitGlyph::info, 18, ColorManager::instance().palette().mutedForeground).pixmap(18, 18));
    icon->setFixedSize(18, 18);
    // Aligned to the top, so the icon stays beside the first line when the text wraps.
    row->addWidget(icon, 0, Qt::AlignTop);
  }
  auto* label = newKitLabel(text);
  label->setWordWrap(true);
  label->setObjectName(QStringLiteral("policy-note"));
  setTextLook(label, TextToken::supporting, role);
  row->addWidget(label, 1);
  return note;
}

// The key becomes the object name and the label is also the accessible name. No click handler is
// connected here; that is left to the caller.
QPushButton* policyTextButton(const QString& label, const QString& key) {
  auto* button = newKitButton(label);
  button->setMinimumHeight(36);
  button->setObjectName(key);
  button->setAccessibleName(label);
  setVariant(button, ButtonVariant::text);
  return button;
}

}  // namespace tovik
