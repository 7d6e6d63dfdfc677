/*
 * Draws the rule form's building blocks and reports presses on them through callbacks. A press
 * changes no mark and opens no row by itself: it runs the callback, and the look follows when the
 * owner calls setState or setAction. Condition rows show or hide their editor, the chip group
 * rebuilds its chips only when the choices differ, and the action selector finds a segment by the
 * action's number. Colours are read from the palette at paint time, except the chevron's, which is
 * fixed in its pixmap at each refresh.
 */
#include "pages/connect/routing/custom/rule/custom_rule_parts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>

#include "pages/shared/controls/accessible_control.h"
#include "pages/connect/routing/custom/rule/custom_rule_layout.h"
#include "pages/shared/end_flow_layout.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/color_manager.h"
#include "pages/theme/style_roles.h"

namespace tovik {

namespace {

constexpr int kChevronSize = 18;

// The glyph is mirrored only while closed. Turning by 90 degrees makes a right-pointing chevron
// point down, but would make a mirrored one point up, so the open state starts from the unmirrored
// glyph in both directions.
QPixmap chevronPixmap(bool expanded, bool rightToLeft, qreal ratio) {
  const QColor color = ColorManager::instance().palette().mutedForeground;
  QPixmap pixmap = kitGlyph(KitGlyph::chevron, kChevronSize, color, ratio, !expanded && rightToLeft);
  if (expanded) pixmap = pixmap.transformed(QTransform().rotate(90), Qt::SmoothTransformation);
  pixmap.setDevicePixelRatio(ratio);
  return pixmap;
}

// One segment of the action selector: its label centred, highlighted while chosen.
class ActionSegment : public QAbstractButton {
 public:
  explicit ActionSegment(const QString& label, QWidget* parent = nullptr) : QAbstractButton(parent) {
    setKitText(this, label);
    setAccessibleName(label);
    setCheckable(true);
    setAccessibleControl(this, AccessibleControl::choice());
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(kRuleActionSegmentHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setTextStyle(this, TextToken::actionOption);
  }
  // Asks for 12 of room on each side of the label; painting needs only 6, so at this width the
  // label is not cut.
  QSize sizeHint() const override {
    return QSize(fontMetrics().horizontalAdvance(kitText(this)) + 24, kRuleActionSegmentHeight);
  }
  void setChosen(bool chosen) {
    setChecked(chosen);
    // The checked mark is set every time, but the text style only on a change. The optional starts
    // empty, so the first call gets past this test even with false.
    if (chosen_ == chosen) return;
    chosen_ = chosen;
    setTextStyle(this, chosen ? TextToken::selectedActionOption : TextToken::actionOption);
    update();
  }

 protected:
  // A press never changes the mark by itself: the holder's action decides it (pressing the chosen
  // segment again changes nothing, so no new state comes to restore it).
  void nextCheckState() override {}

  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const AppPalette& palette = ColorManager::instance().palette();
    // The chosen look wins over hover, so the chosen segment does not change under the mouse.
    if (isChecked()) {
      painter.fillRect(rect(), palette.accent);
    } else if (underMouse()) {
      painter.fillRect(rect(), palette.hover);
    }
    painter.setPen(isChecked() ? palette.primary : palette.foreground);
    painter.setFont(font());
    // The box is 6 narrower on each side, which is the width() - 12 the label is elided to.
    drawKitText(painter, rect().adjusted(6, 0, -6, 0), Qt::AlignCenter,
                fontMetrics().elidedText(kitText(this), Qt::ElideRight, width() - 12), layoutDirection());
  }

 private:
  std::optional<bool> chosen_;
};

// A selectable chip: outlined, or tinted with a check mark while chosen.
class RuleChip : public QPushButton {
 public:
  explicit RuleChip(const QString& label, QWidget* parent = nullptr) : QPushButton(parent) {
    setKitText(this, label);
    setAccessibleName(label);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setTextStyle(this, TextToken::control);
    // The check mark is painted at the label's start side while chosen; checks of a
    // right-to-left window count its room.
    connect(this, &QAbstractButton::toggled, this,
            [this](bool chosen) { setProperty("startGlyphRoom", chosen ? kMark : 0); });
  }
  // Room for the mark is counted whether chosen or not, so choosing a chip does not reflow the
  // row. A label 50 wide gives 50 + 24 + 20 = 94.
  QSize sizeHint() const override {
    return QSize(fontMetrics().horizontalAdvance(kitText(this)) + 2 * kPadding + kMark, kHeight);
  }
  // The label is painted without eliding, so a layout must not squeeze the chip below its full
  // size.
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  // The holder's list decides the mark, not the press.
  void nextCheckState() override {}

  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette& palette = ColorManager::instance().palette();
    // Half a pixel inwards puts the 1-wide outline on whole pixels and keeps it inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool chosen = isChecked();
    painter.setPen(QPen(chosen ? palette.primary : palette.border, 1));
    painter.setBrush(chosen ? palette.accent : underMouse() ? palette.hover : palette.card);
    painter.drawRoundedRect(box, 8, 8);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QRect textBox = rect().adjusted(kPadding, 0, -kPadding, 0);
    if (chosen) {
      const QColor ink = palette.primary;
      const QPixmap mark = kitGlyph(KitGlyph::check, 14, ink, devicePixelRatioF());
      const int x = rtl ? textBox.right() - 14 : textBox.left();
      painter.drawPixmap(QRect(x, (height() - 14) / 2, 14, 14), mark);
    }
    // The label is centred in what the mark leaves free. In a chip 94 wide the box starts at 12
    // and is 70 wide; chosen, left to right, it starts at 32 and is 50 wide, just the label.
    if (chosen) textBox = rtl ? textBox.adjusted(0, 0, -kMark, 0) : textBox.adjusted(kMark, 0, 0, 0);
    painter.setPen(chosen ? palette.primary : palette.foreground);
    painter.setFont(font());
    drawKitText(painter, textBox, Qt::AlignCenter, kitText(this), layoutDirection());
  }

 private:
  static constexpr int kPadding = 12;
  static constexpr int kMark = 20;  // the check mark and its gap; every chip keeps room for it
  static constexpr int kHeight = 32;
};

}  // namespace

// Only the thickness is fixed; the length comes from the layout the line stands in.
RuleDivider::RuleDivider(Qt::Orientation orientation, QWidget* parent) : QWidget(parent) {
  if (orientation == Qt::Vertical) {
    setFixedWidth(1);
  } else {
    setFixedHeight(1);
  }
}

void RuleDivider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), ColorManager::instance().palette().border);
}

RuleConditionHeader::RuleConditionHeader(KitGlyph icon, QString title, QWidget* parent)
    : QAbstractButton(parent), title_(std::move(title)) {
  setAccessibleName(title_);
  setCursor(Qt::PointingHandCursor);
  setMinimumHeight(kRuleConditionHeaderHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 8, 14, 8);
  row->setSpacing(12);
  auto* glyph = new QLabel;
  glyph->setPixmap(kitThemeIcon(icon, &AppPalette::iconForeground).pixmap(20, 20));
  // The labels let the mouse through, here and below, so the whole row presses and hovers as one
  // button.
  glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(glyph);
  auto* text = new QVBoxLayout;
  text->setSpacing(2);
  auto* titleLabel = newKitLabel(title_);
  setTextStyle(titleLabel, TextToken::conditionTitle);
  setColorRole(titleLabel, ColorRole::foreground);
  titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
  text->addWidget(titleLabel);
  summary_ = new QLabel;
  setTextStyle(summary_, TextToken::conditionSummary);
  setColorRole(summary_, ColorRole::mutedForeground);
  summary_->setAttribute(Qt::WA_TransparentForMouseEvents);
  summary_->setMinimumWidth(0);
  // With its size hint ignored, a long summary cannot widen the row; it takes the width left over
  // and refresh elides the text to fit.
  summary_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  text->addWidget(summary_);
  row->addLayout(text, 1);
  chevron_ = new QLabel;
  chevron_->setFixedSize(kChevronSize, kChevronSize);
  chevron_->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(chevron_);
  refresh();
}

// Keeps the full summary and lets refresh derive what is shown. A repeated state is skipped, as
// refresh elides the text and builds the chevron anew, unless the label's text is still null.
void RuleConditionHeader::setState(const QString& summary, bool expanded) {
  if (summary == summaryText_ && expanded == expanded_ && !summary_->text().isNull()) return;
  summaryText_ = summary;
  expanded_ = expanded;
  refresh();
}

// An explicit direction on the label stops it from following the header's. The side it stands on
// still comes from the header's own direction, in refresh.
void RuleConditionHeader::setValuesLeftToRight() {
  summary_->setLayoutDirection(Qt::LeftToRight);
  refresh();
}

// The height follows the title and summary when larger fonts need more than the minimum. As the
// vertical size policy is fixed, this is the height the row gets.
QSize RuleConditionHeader::sizeHint() const {
  return QSize(320, qMax(kRuleConditionHeaderHeight, layout()->sizeHint().height()));
}

// Rebuilds all that depends on the state, the width or the layout direction. It starts from the
// full summaryText_, not the label's shortened text, so a widened row shows more again.
void RuleConditionHeader::refresh() {
  // Before the first layout the label may have no width; 10000 then leaves the text practically
  // uncut until a resize brings the real one.
  const int width = summary_->width() > 0 ? summary_->width() : 10000;
  setKitText(summary_, summary_->fontMetrics().elidedText(summaryText_, Qt::ElideRight, width));
  // Values such as domains and ports read left to right, but the summary stays under the title.
  summary_->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter |
                         (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
  chevron_->setPixmap(chevronPixmap(expanded_, layoutDirection() == Qt::RightToLeft, devicePixelRatioF()));
  // Read out as an expandable button: its title, then what it holds and whether it is open.
  setAccessibleDescription(summaryText_);
  update();
}

// Paints the background only; the icon, texts and chevron are child labels drawn over it. An open
// row keeps its highlight under the mouse.
void RuleConditionHeader::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const AppPalette& palette = ColorManager::instance().palette();
  if (expanded_) {
    painter.fillRect(rect(), palette.selectedRow);
  } else if (underMouse()) {
    painter.fillRect(rect(), palette.hover);
  }
}

void RuleConditionHeader::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  refresh();
}

// A change of direction moves the summary to the other side and mirrors the closed chevron, and it
// need not come with a resize.
void RuleConditionHeader::changeEvent(QEvent* event) {
  QAbstractButton::changeEvent(event);
  if (event->type() == QEvent::LayoutDirectionChange) refresh();
}

// Adding the editor to the column makes it a child of this row, which then owns it. It starts
// hidden to match the header's closed state.
RuleConditionField::RuleConditionField(KitGlyph icon, QString title, QWidget* editor, std::function<void()> onToggle,
                                       QWidget* parent)
    : QWidget(parent), editor_(editor) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  header_ = new RuleConditionHeader(icon, std::move(title));
  column->addWidget(header_);
  column->addWidget(editor_);
  editor_->hide();
  // A click only reports; the row opens or closes when setState is called with the new state.
  connect(header_, &QAbstractButton::clicked, this, [onToggle = std::move(onToggle)] { onToggle(); });
}

// Header and editor are set together, so the chevron and the visible editor agree.
void RuleConditionField::setState(const QString& summary, bool expanded) {
  header_->setState(summary, expanded);
  editor_->setVisible(expanded);
}

RuleChipGroup::RuleChipGroup(QString help, QString keyPrefix, std::function<void(QString)> onToggle, QWidget* parent)
    : QWidget(parent), keyPrefix_(std::move(keyPrefix)), onToggle_(std::move(onToggle)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 4, 16, 14);
  column->setSpacing(10);
  auto* helpLabel = newKitLabel(help);
  helpLabel->setWordWrap(true);
  setTextStyle(helpLabel, TextToken::routingRowDescription);
  setColorRole(helpLabel, ColorRole::mutedForeground);
  column->addWidget(helpLabel);
  flow_ = new QWidget;
  new EndFlowLayout(kRuleChipGap, true, flow_);
  column->addWidget(flow_);
}

// Chips are rebuilt only when the choices differ; otherwise the existing ones just get new marks.
// A chosen value without a chip is ignored.
void RuleChipGroup::setState(const RuleChoices& chips, const QStringList& chosen) {
  if (chips != shown_) {
    shown_ = chips;
    // The parameter hides the method of the same name, hence this->chips(). It returns a separate
    // vector, so the layout can drop each deleted chip without disturbing the loop.
    for (QPushButton* chip : this->chips()) delete chip;
    for (const auto& [value, label] : shown_) {
      auto* chip = new RuleChip(label);
      chip->setObjectName(keyPrefix_ + value);
      // The lambda needs its own copy, as value refers into shown_, which the next change of
      // choices replaces.
      const QString chosenValue = value;
      connect(chip, &QPushButton::clicked, this, [this, chosenValue] { onToggle_(chosenValue); });
      flow_->layout()->addWidget(chip);
    }
  }
  // Chips were added in the order of shown_, so the i-th chip belongs to the i-th choice. With
  // choices a, b, c and only c chosen, just the chip at index 2 is checked.
  std::size_t i = 0;
  for (QPushButton* chip : this->chips()) {
    const bool selected = chosen.contains(shown_[i++].first);
    chip->setChecked(selected);
    chip->update();
  }
}

// The layout is the only record of the chips, and its order is the order of the choices.
std::vector<QPushButton*> RuleChipGroup::chips() const {
  std::vector<QPushButton*> out;
  for (int i = 0; i < flow_->layout()->count(); ++i) {
    if (auto* chip = qobject_cast<QPushButton*>(flow_->layout()->itemAt(i)->widget())) out.push_back(chip);
  }
  return out;
}

RuleActionSelector::RuleActionSelector(std::function<void(RoutingRuleAction)> onChosen, QWidget* parent)
    : QWidget(parent) {
  const AppLocalizations& t = KitLocalizations::current();
  setKitRole(this, KitRole::controlFrame);
  // A plain QWidget subclass paints a style sheet background only with this attribute.
  setAttribute(Qt::WA_StyledBackground, true);
  auto* row = new QHBoxLayout(this);
  // The segments fill their whole area, so a margin of 1 keeps them off the frame's edge.
  row->setContentsMargins(1, 1, 1, 1);
  row->setSpacing(0);
  // The order matters: setAction and segment use an action's number as its position here, so the
  // list must follow the enum's values.
  const std::vector<std::pair<RoutingRuleAction, QString>> actions = {{RoutingRuleAction::proxy, t.prototypeUseVpn()},
                                                                      {RoutingRuleAction::direct, t.prototypeDirect()},
                                                                      {RoutingRuleAction::block, t.prototypeBlock()}};
  for (const auto& [action, label] : actions) {
    // A divider goes before each segment but the first. Dividers are not put in segments_, so they
    // do not shift the positions.
    if (!segments_.empty()) {
      row->addWidget(new RuleDivider(Qt::Vertical));
    }
    auto* segment = new ActionSegment(label);
    segment->setObjectName(QStringLiteral("custom-rule-action-") + QString::fromUtf8(routingRuleActionName(action)));
    const RoutingRuleAction chosen = action;
    connect(segment, &QAbstractButton::clicked, this, [onChosen, chosen] { onChosen(chosen); });
    row->addWidget(segment, 1);
    segments_.push_back(segment);
  }
}

// Sets every segment, so choosing one clears the others. The cast holds because the constructor
// puts only ActionSegment objects in the list.
void RuleActionSelector::setAction(RoutingRuleAction action) {
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    static_cast<ActionSegment*>(segments_[i])->setChosen(static_cast<int>(i) == static_cast<int>(action));
  }
}

// The action must be one of those listed in the constructor, as its number is used directly as the
// index.
QAbstractButton* RuleActionSelector::segment(RoutingRuleAction action) const {
  return segments_[static_cast<std::size_t>(action)];
}

}  // namespace tovik
