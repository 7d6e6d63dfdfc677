/*
 * Builds and paints the parts the settings pages share: section cards, pressable rows, theme
 * choices, the approval notice and the failure text. Pages create these widgets and pass new state
 * in through setters; presses go back through button signals or the callbacks given at
 * construction. Texts are set through the kit helpers, and custom painting reads the current
 * palette each time, so no colour is stored here. A separate helper tells a page when its texts
 * must be made again in another language.
 */
#include "pages/settings/settings_widgets.h"
#include "pages/shared/retire_widget.h"
#include "pages/theme/style_roles.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>
#include <QVBoxLayout>
#include <QtMath>

#include "pages/main/app_language.h"
#include "pages/shared/controls/accessible_control.h"
#include "pages/shared/controls/row_busy_mark.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/dialog_surface.h"
#include "pages/shared/kit_glyph_view.h"
#include "pages/shared/kit_text.h"
#include "pages/theme/color_manager.h"

namespace tovik {

namespace {

constexpr int kRowPadding = 14;

// Wraps at word ends, so a long translation grows downwards instead of forcing the row wider.
QLabel* label(const QString& text, TextToken style, ColorRole role, QWidget* parent) {
  QLabel* l = settingsText(text, style, role, parent);
  l->setWordWrap(true);
  return l;
}

// A one-pixel line in the border colour of the theme in force.
class Divider : public QWidget {
 public:
  explicit Divider(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("settings-divider"));
    setFixedHeight(1);
  }

  // Shown only while `row` is: a row the screen hides (the approval notice) takes its line with
  // it, so two lines never meet and none is left at the card's edge.
  void follow(QWidget* row) {
    row->installEventFilter(this);
    // A widget that has not been shown yet also counts as hidden, so isHidden alone would drop the
    // line of a normal new row. The attribute tells an explicit hide or show apart from that
    // initial state.
    if (row->testAttribute(Qt::WA_WState_ExplicitShowHide) && row->isHidden()) hide();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), ColorManager::instance().palette().border);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // These two events report the row's own visibility within its parent. The plain show and hide
    // events also come when the whole window appears or disappears, which must not change the
    // line.
    if (event->type() == QEvent::ShowToParent) show();
    if (event->type() == QEvent::HideToParent) hide();
    // The base class does not consume the event, so the row still handles it.
    return QWidget::eventFilter(watched, event);
  }
};


}  // namespace

QLabel* settingsText(const QString& text, TextToken style, ColorRole role, QWidget* parent) {
  auto* label = newKitLabel(text, parent);
  setTextStyle(label, style);
  setColorRole(label, role);
  return label;
}

void onLanguageChange(QObject* context, std::function<void()> relabel) {
  // Shared because the slot below is a const lambda: it cannot change a captured string, but it
  // can change the one this pointer leads to. The context object bounds the connection, so relabel
  // is no longer called once that object is destroyed.
  auto shown = std::make_shared<QString>(KitLocalizations::current().localeName());
  QObject::connect(&AppLanguage::instance(), &AppLanguage::changed, context, [shown, relabel = std::move(relabel)] {
    const QString now = KitLocalizations::current().localeName();
    // A theme change finds the same locale name and stops here. For a real change the new name is
    // stored before relabel runs, so a repeated signal does not rebuild the texts twice.
    if (now == *shown) return;
    *shown = now;
    relabel();
  });
}

SettingsSection::SettingsSection(KitGlyph glyph, const QString& title, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  header->addWidget(new KitGlyphView(glyph, 16, &AppPalette::mutedForeground, this));
  header->addWidget(label(title, TextToken::sectionTitle, ColorRole::foreground, this), 1);
  column->addLayout(header);
  card_ = new QFrame(this);
  setKitRole(card_, KitRole::card);
  card_->setAttribute(Qt::WA_StyledBackground, true);
  auto* rows = new QVBoxLayout(card_);
  // No margins here: each row brings its own padding, which lets the dividers run to both edges of
  // the card.
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  column->addWidget(card_);
}

// Moves the row into the card, which then owns it. The line belongs to the row after it, so three
// rows added with the default get two lines, and hiding the third also hides the second line.
void SettingsSection::addRow(QWidget* row, bool dividerBefore) {
  // The cast relies on the constructor having given the card a vertical layout.
  auto* rows = static_cast<QVBoxLayout*>(card_->layout());
  row->setParent(card_);
  // Hidden rows count too, since rows_ grows with each call and does not look at visibility.
  if (rows_ > 0 && dividerBefore) {
    auto* line = new Divider(card_);
    line->follow(row);
    rows->addWidget(line);
  }
  rows->addWidget(row);
  ++rows_;
}

SettingsLinkRow::SettingsLinkRow(const QString& key, const QString& title, bool chevron, bool danger, QWidget* parent)
    : QAbstractButton(parent) {
  setObjectName(key);
  setAccessibleName(title);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kRowPadding, 10, kRowPadding, 10);
  row->setSpacing(12);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  title_ = label(title, danger ? TextToken::settingsDanger : TextToken::settingsRow,
                 danger ? ColorRole::destructive : ColorRole::foreground, this);
  // Mouse events pass through the label as if it were not there, so the whole row acts as one
  // button.
  title_->setAttribute(Qt::WA_TransparentForMouseEvents);
  texts->addWidget(title_);
  subtitle_ = label(QString(), TextToken::rowValue, ColorRole::mutedForeground, this);
  subtitle_->setAttribute(Qt::WA_TransparentForMouseEvents);
  // A hidden label takes no room in the layout, so a row without a subtitle has its title centred
  // in the full height.
  subtitle_->hide();
  texts->addWidget(subtitle_);
  row->addLayout(texts, 1);
  end_ = new RowBusyMark(chevron, this);
  row->addWidget(end_, 0, Qt::AlignVCenter);
  setMinimumHeight(56);
}

void SettingsLinkRow::setTitle(const QString& title, std::optional<Qt::LayoutDirection> direction) {
  setKitText(title_, title);
  setAccessibleName(title);
  // Without a direction the label keeps the one it had, along with its alignment. With one, the
  // side is worked out from the row and marked absolute, because Qt would otherwise mirror it by
  // the label's own direction: a Persian name in a left-to-right row reads right to left but still
  // starts at the left.
  if (direction) {
    title_->setLayoutDirection(*direction);
    // The text's own direction, aligned to the start of the row.
    title_->setAlignment(Qt::AlignVCenter | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) |
                         Qt::AlignAbsolute);
  }
}

// An empty text clears the subtitle, hides its label and empties the accessible description in one
// call, so the three stay in step.
void SettingsLinkRow::setSubtitle(const QString& subtitle) {
  setKitText(subtitle_, subtitle);
  subtitle_->setVisible(!subtitle.isEmpty());
  setAccessibleDescription(subtitle);
}

void SettingsLinkRow::setBusy(bool busy) { end_->setBusy(busy); }

// The minimum height is a floor in both hints: contents that need 44 pixels report 56, and
// contents that need 70 report 70.
QSize SettingsLinkRow::sizeHint() const { return layout()->sizeHint().expandedTo(QSize(0, minimumHeight())); }
QSize SettingsLinkRow::minimumSizeHint() const { return layout()->minimumSize().expandedTo(QSize(0, minimumHeight())); }

// Paints only the highlight, since the child labels draw themselves on top. Keyboard focus gets
// the same colour as the pointer, and a disabled row gets none.
void SettingsLinkRow::paintEvent(QPaintEvent*) {
  if (!(underMouse() || hasFocus()) || !isEnabled()) return;
  QPainter painter(this);
  painter.fillRect(rect(), ColorManager::instance().palette().hover);
}

LaunchApprovalNotice::LaunchApprovalNotice(const QString& prefix, std::optional<QString> description,
                                           std::function<void()> onCancel, std::function<void()> onOpenSettings,
                                           QWidget* parent)
    : QWidget(parent) {
  const auto& t = texts();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 10, 14, 12);
  QLabel* title =
      settingsText(t.settingsPageLaunchAtLoginRequiresApproval(), TextToken::settingsRow, ColorRole::foreground, this);
  title->setWordWrap(true);
  column->addWidget(title);
  // Without a description no second label is made, so no gap is left for one.
  if (description) {
    QLabel* detail = settingsText(*description, TextToken::rowValue, ColorRole::mutedForeground, this);
    detail->setWordWrap(true);
    column->addWidget(detail);
  }
  auto* buttons = new QHBoxLayout;
  cancelRequest_ = newKitProgressButton(prefix + QStringLiteral("-cancel-request"), t.prototypeCancelRequest(),
                                        ButtonVariant::outline, kitTextIcon(KitGlyph::close));
  // Both callbacks are called without a check, and an empty std::function would throw, so the
  // caller must supply the two of them.
  connect(cancelRequest_, &QPushButton::clicked, this, std::move(onCancel));
  openSystemSettings_ = newKitProgressButton(prefix + QStringLiteral("-open-system-settings"), t.buttonOpenSettings(),
                                             ButtonVariant::outline, kitTextIcon(KitGlyph::settings));
  connect(openSystemSettings_, &QPushButton::clicked, this, std::move(onOpenSettings));
  buttons->addWidget(cancelRequest_);
  buttons->addWidget(openSystemSettings_);
  buttons->addStretch(1);
  column->addLayout(buttons);
}

// The two flags are independent: a pending launch change affects only the cancel button, and
// opening the system settings only the other one. The cancel button is never given the progress
// state.
void LaunchApprovalNotice::setState(bool changingLaunchAtLogin, bool openingSystemSettings) {
  cancelRequest_->setState(!changingLaunchAtLogin, false);
  openSystemSettings_->setState(!openingSystemSettings, openingSystemSettings);
}

ThemeChoiceButton::ThemeChoiceButton(const QString& key, Icon icon, const QString& labelText, QWidget* parent)
    : QAbstractButton(parent), icon_(icon) {
  setObjectName(key);
  setKitText(this, labelText);
  // A checkable button toggles itself on a click, and no exclusive group is formed here, so the
  // owner has to keep the marks of the sibling choices in step.
  setCheckable(true);
  // One of the exclusive themes: a screen reader's press chooses it, as a click does.
  setAccessibleControl(this, AccessibleControl::choice());
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setTextStyle(this, TextToken::settingsThemeOption);
  setProperty("startGlyphRoom", iconSize_ + gap_);
}

void ThemeChoiceButton::setMetrics(int iconSize, int gap, int padding) {
  iconSize_ = iconSize;
  gap_ = gap;
  padding_ = padding;
  // The painted icon stands at the label's start side; checks of a right-to-left window count it.
  setProperty("startGlyphRoom", iconSize_ + gap_);
  // The size hint depends on all three metrics, so the layout must ask again. The repaint is
  // requested separately because the button may end up at the same size with a different icon.
  updateGeometry();
  update();
}

int ThemeChoiceButton::labelWidth() const { return fontMetrics().horizontalAdvance(text()); }

QSize ThemeChoiceButton::sizeHint() const {
  // With a label of 60 and the default metrics the width is 60 + 18 + 8 + 2 * 8 = 102, the same
  // sum themeOptionsSideBySide uses per choice; change both together. A font 20 high gives 36 and
  // is raised to 40, while one 30 high gives 46.
  return {labelWidth() + iconSize_ + gap_ + 2 * padding_, std::max(40, fontMetrics().height() + 16)};
}

// Equal to the preferred size, so a layout does not squeeze the label.
QSize ThemeChoiceButton::minimumSizeHint() const { return sizeHint(); }

void ThemeChoiceButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const AppPalette& p = ColorManager::instance().palette();
  // Moved in by half a pixel so that a one-pixel outline falls on whole pixels and is not cut off
  // at the edge.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // Without a label only the icon is drawn (the icon of a choice row).
  if (!text().isEmpty()) {
    painter.setPen(QPen(isChecked() ? p.primary : p.border, isChecked() ? 1.5 : 1));
    painter.setBrush(isChecked() ? p.muted : (underMouse() ? p.hover : p.card));
    painter.drawRoundedRect(box, 7, 7);
  }

  const QColor ink = isChecked() ? p.foreground : p.mutedForeground;
  const int contentWidth = iconSize_ + gap_ + labelWidth();
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // Centres icon and label as one group, but never closer to the edge than the padding. At width
  // 120 with a label of 60 and default metrics the group is 86 wide and starts at 17: left to
  // right the icon is at 17 and the text at 43; right to left the icon is at 85 and the text at
  // 17.
  const int start = std::max(padding_, (width() - contentWidth) / 2);
  const int iconX = rtl ? width() - start - iconSize_ : start;
  const QRectF icon(iconX, (height() - iconSize_) / 2.0, iconSize_, iconSize_);
  painter.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  const QPointF c = icon.center();
  // The shapes are sized in fractions of this half-width, so they scale with the icon size.
  const double r = iconSize_ / 2.0;
  switch (icon_) {
    case Icon::light: {
      painter.drawEllipse(c, r * 0.4, r * 0.4);
      // Eight rays, 45 degrees apart, run from 0.65 to 0.95 of the radius and leave a gap around
      // the disc.
      for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4;
        painter.drawLine(c + QPointF(std::cos(a), std::sin(a)) * r * 0.65,
                         c + QPointF(std::cos(a), std::sin(a)) * r * 0.95);
      }
      break;
    }
    case Icon::dark: {
      QPainterPath moon;
      moon.addEllipse(c, r * 0.8, r * 0.8);
      QPainterPath bite;
      bite.addEllipse(c + QPointF(r * 0.45, -r * 0.35), r * 0.65, r * 0.65);
      // Cutting a smaller circle, shifted up and to the right, out of the full one leaves the
      // crescent.
      painter.drawPath(moon.subtracted(bite));
      break;
    }
    case Icon::system: {
      const QRectF screen(icon.left() + r * 0.1, icon.top() + r * 0.2, r * 1.8, r * 1.2);
      painter.drawRoundedRect(screen, 2, 2);
      painter.drawLine(QPointF(c.x(), screen.bottom()), QPointF(c.x(), icon.bottom() - r * 0.2));
      painter.drawLine(QPointF(c.x() - r * 0.45, icon.bottom() - r * 0.2),
                       QPointF(c.x() + r * 0.45, icon.bottom() - r * 0.2));
      break;
    }
  }
  painter.setPen(ink);
  // The position is already mirrored for right-to-left layouts, which is why the drawing below can
  // align left in both cases. The rectangle there is one pixel wider than the measured text.
  const int textX = rtl ? iconX - gap_ - labelWidth() : iconX + iconSize_ + gap_;
  drawKitText(painter, QRect(textX, 0, labelWidth() + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, kitText(this),
              layoutDirection());
  // Drawn last and inside the border, so focus stays visible on a checked choice as well.
  if (hasFocus()) {
    painter.setPen(QPen(p.ring, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 6, 6);
  }
}

// Starts hidden and does not watch its own text, so the page has to show or hide it whenever it
// sets the message.
QLabel* makeFailureText(QWidget* parent) {
  QLabel* text = label(QString(), TextToken::rowValue, ColorRole::destructive, parent);
  text->setObjectName(QStringLiteral("settings-failure"));
  text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  text->setAccessibleDescription(QStringLiteral("alert"));
  text->hide();
  return text;
}

}  // namespace tovik
