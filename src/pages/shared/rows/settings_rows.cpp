#include "pages/shared/rows/settings_rows.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/controls/accessible_control.h"
#include "pages/shared/dialog_surface.h"
#include "pages/shared/kept_height_label.h"
#include "pages/shared/kit_icons.h"
#include "pages/shared/kit_localizations.h"
#include "pages/shared/kit_text.h"
#include "pages/shared/rows/settings_layout_rules.h"
#include "pages/theme/color_manager.h"
#include "pages/theme/style_roles.h"

namespace tovik {

namespace {

// A row's wrapped title or subtitle, as the kit makes a wrapped label, keeping the heights it
// answered: the row's layouts and the section's around it ask each label for its height several
// times a pass, and a plain label lays its whole text out again for every answer.
QLabel* rowTextLabel(const QString& text, TextToken token, ColorRole role, QWidget* parent) {
  auto* label = new KeptHeightLabel(parent);
  setKitText(label, text);
  label->setWordWrap(true);
  setTextStyle(label, token);
  setColorRole(label, role);
  return label;
}

}  // namespace

SectionView::SectionView(Options options, QWidget* child, QWidget* parent) : QWidget(parent) {
  const bool hasSubtitle = options.subtitle && !options.subtitle->isEmpty();
  const bool noteBelow = hasSubtitle && options.subtitleBelowCard;
  // A section with nothing around its card (most of them) is the card itself: a page holds
  // several sections, and each widget is one more for the style sheet to match and lay out.
  QVBoxLayout* outer = nullptr;
  if (options.margin.isNull() && !noteBelow) {
    card_ = this;
  } else {
    outer = new QVBoxLayout(this);
    outer->setContentsMargins(options.margin);
    outer->setSpacing(0);
    // Each part is made in the widget that keeps it: a part moved under a new parent is styled
    // again with everything inside it, and the rows of a section sat four moves deep.
    card_ = new QWidget(this);
    outer->addWidget(card_);
  }
  card_->setObjectName(QStringLiteral("section-card"));
  setKitRole(card_, KitRole::card);
  card_->setAttribute(Qt::WA_StyledBackground, true);
  auto* column = new QVBoxLayout(card_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (sectionHeaderShows(options.title, options.subtitle, options.subtitleBelowCard, options.action)) {
    header_ = new QWidget(card_);
    column->addWidget(header_);
    header_->setObjectName(QStringLiteral("section-header"));
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(18 + options.headerInset, 16, 18, 16);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    row->addLayout(titles, 1);
    if (!options.title.isEmpty())
      titles->addWidget(kitLabel(options.title, TextToken::sectionTitle, ColorRole::foreground, header_));
    if (hasSubtitle && !options.subtitleBelowCard)
      titles->addWidget(kitLabel(*options.subtitle, TextToken::supporting, ColorRole::mutedForeground, header_));
    if (options.action) {
      row->addSpacing(16);
      row->addWidget(options.action);
    }
  }
  body_ = new QWidget(card_);
  column->addWidget(body_);
  auto* bodyLayout = new QVBoxLayout(body_);
  bodyLayout->setContentsMargins(18, header_ ? 0 : 18, 18, 18);
  if (child) bodyLayout->addWidget(child);
  if (noteBelow) {
    outer->addSpacing(10);
    below_ = kitLabel(*options.subtitle, TextToken::settingsDetailNote, ColorRole::mutedForeground);
    outer->addWidget(below_);
  }
}

SettingSection::SettingSection(Options options, QList<QWidget*> children, QWidget* parent)
    : SectionView(std::move(options), nullptr, parent) {
  // The rows stand in the card's body itself, nothing between them: one widget less to style
  // and lay out in every section. Rows made apart are moved once, straight into it.
  column_ = body();
  column_->layout()->setSpacing(0);
  for (QWidget* child : children) addRow(child);
}

void SettingSection::addRow(QWidget* row) { column_->layout()->addWidget(row); }

QLabel* makeRowChevron() {
  // An 18 px chevron in `mutedForeground`, pointing in the reading direction.
  auto* chevron = new QLabel;
  chevron->setObjectName(QStringLiteral("row-chevron"));
  QImage glyph = kitGlyph(KitGlyph::chevron, 18, ColorManager::instance().palette().mutedForeground,
                          qApp ? qApp->devicePixelRatio() : 1.0)
                     .toImage();
  if (QGuiApplication::layoutDirection() == Qt::RightToLeft) glyph = glyph.mirrored(true, false);
  chevron->setPixmap(QPixmap::fromImage(glyph));
  chevron->setFixedSize(18, 18);
  return chevron;
}

SettingRow::SettingRow(Options options, QWidget* parent) : QWidget(parent), options_(std::move(options)) {
  setObjectName(QStringLiteral("setting-row"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(options_.insets);
  row->setSpacing(0);
  if (options_.leading) {
    row->addWidget(options_.leading);
    row->addSpacing(12);
  }
  titles_ = new QVBoxLayout;
  titles_->setSpacing(4);
  // The labels are made in the row: a label shown before it has a parent would be a window of
  // its own, styled, and styled again when the row takes it.
  title_ = rowTextLabel(options_.title, TextToken::rowTitle, ColorRole::foreground, this);
  title_->setEnabled(options_.enabled);
  titles_->addWidget(title_);
  // A row without a subtitle makes its label only when it is given one: every label is matched
  // against the style sheet's rules, shown or not.
  if (options_.subtitle) makeSubtitle();
  row->addLayout(titles_, options_.value ? 5 : 1);
  if (options_.value) {
    row->addSpacing(12);
    value_ = kitLabel(*options_.value, TextToken::rowValue, ColorRole::mutedForeground, this);
    value_->setWordWrap(false);
    value_->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    if (options_.valueTextDirection) value_->setLayoutDirection(*options_.valueTextDirection);
    row->addWidget(value_, 4);
  }
  if (options_.trailing) {
    row->addSpacing(12);
    row->addWidget(options_.trailing);
  } else if (options_.showChevron) {
    row->addSpacing(12);
    chevron_ = makeRowChevron();
    row->addWidget(chevron_);
  }
  applyInteraction();
  // The least height is known from the start, not only from the first resize: a row made hidden
  // (a card made ahead, a page not shown yet) was otherwise laid out squeezed when shown, then
  // laid out again at its least height and drawn twice. A new window and each resize keep it to
  // the window's width.
  applyLeastHeight();
}

void SettingRow::applyLeastHeight() {
  const double windowWidth = window() ? window()->width() : width();
  setMinimumHeight(int(settingRowMinHeight(options_.minHeight, windowWidth, bool(options_.onTap))));
}

void SettingRow::applyInteraction() {
  if (options_.onTap && options_.announceAsButton) {
    setAccessibleName(options_.title);
    setEnabled(options_.enabled);
    // One button for a screen reader; its press is the row's tap.
    setAccessibleControl(this, AccessibleControl::button([this] { tap(); }));
  }
  if (isTappable()) {
    setCursor(Qt::PointingHandCursor);
  } else {
    unsetCursor();
  }
}

void SettingRow::setTitle(const QString& title) {
  if (title == options_.title) return;
  options_.title = title;
  setKitText(title_, title);
  applyInteraction();
}

void SettingRow::makeSubtitle() {
  subtitle_ =
      rowTextLabel(options_.subtitle.value_or(QString()), TextToken::supporting, ColorRole::mutedForeground, this);
  titles_->addWidget(subtitle_);
  subtitle_->setVisible(true);
}

void SettingRow::setSubtitle(const std::optional<QString>& subtitle) {
  if (subtitle == options_.subtitle) return;
  options_.subtitle = subtitle;
  if (!subtitle_) {
    if (subtitle) makeSubtitle();
    return;
  }
  setKitText(subtitle_, subtitle.value_or(QString()));
  subtitle_->setVisible(subtitle.has_value());
}

void SettingRow::setValue(const QString& value) {
  if (!value_ || value == options_.value) return;
  options_.value = value;
  setKitText(value_, value);
}

void SettingRow::setRowEnabled(bool enabled) {
  if (enabled == options_.enabled) return;
  options_.enabled = enabled;
  title_->setEnabled(enabled);
  applyInteraction();
}

void SettingRow::setOnTap(std::function<void()> onTap) {
  options_.onTap = std::move(onTap);
  applyInteraction();
}

void SettingRow::setTrailing(QWidget* trailing) {
  if (options_.trailing || chevron_) return;
  options_.trailing = trailing;
  auto* row = static_cast<QHBoxLayout*>(layout());
  row->addSpacing(12);
  row->addWidget(trailing);
}

void SettingRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  applyLeastHeight();
}

void SettingRow::changeEvent(QEvent* event) {
  // A row made apart is moved into its window's card: its least height follows that window.
  if (event->type() == QEvent::ParentChange) applyLeastHeight();
  QWidget::changeEvent(event);
}

void SettingRow::tap() {
  if (isTappable()) options_.onTap();
}

void SettingRow::mouseReleaseEvent(QMouseEvent* event) {
  if (isTappable() && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    options_.onTap();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

SettingRow* makeSwitchSettingRow(QString title, std::optional<QString> subtitle, bool value,
                                 std::function<void(bool)> onChanged) {
  SettingRow::Options options;
  options.title = std::move(title);
  options.subtitle = std::move(subtitle);
  auto* toggle = new AppSwitch(value, true, onChanged);
  // The switch is the row's control for a screen reader, named by the row's title.
  toggle->setAccessibleName(options.title);
  options.trailing = toggle;
  options.onTap = [onChanged, value] { onChanged(!value); };
  options.announceAsButton = false;
  return new SettingRow(options);
}

SettingsChoiceIndicator::SettingsChoiceIndicator(bool selected, QWidget* parent)
    : QWidget(parent), selected_(selected) {
  setFixedSize(22, 22);
}

void SettingsChoiceIndicator::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  update();
}

void SettingsChoiceIndicator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const AppPalette& palette = ColorManager::instance().palette();
  if (selected_) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.primary);
    painter.drawEllipse(QRectF(0, 0, 22, 22));
    QPen pen(palette.primaryForeground, 2);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.drawPolyline(QPolygonF({QPointF(6.5, 11.5), QPointF(9.5, 14.5), QPointF(15.5, 8)}));
  } else {
    painter.setPen(QPen(palette.border, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(0.5, 0.5, 21, 21));
  }
}

SettingRow* makeSettingsChoiceRow(QString title, QWidget* icon, bool selected, std::function<void()> onTap) {
  SettingRow::Options options;
  options.title = std::move(title);
  options.leading = icon;
  auto* indicator = new SettingsChoiceIndicator(selected);
  options.trailing = indicator;
  options.onTap = std::move(onTap);
  auto* row = new SettingRow(options);
  // One of several exclusive options: chosen when its indicator is, also after a page that keeps
  // its rows marked another one.
  setAccessibleControl(row, AccessibleControl::choice([row] { row->tap(); },
                                                      [indicator = QPointer<SettingsChoiceIndicator>(indicator)] {
                                                        return indicator && indicator->isSelected();
                                                      }));
  return row;
}

SettingSelect::SettingSelect(QVariant value, std::vector<std::pair<QVariant, QString>> options,
                             std::function<void(QVariant)> onChanged, QWidget* parent)
    : SelectButton(parent) {
  setObjectName(QStringLiteral("setting-select"));
  options_ = options;
  // The chosen option is its value; its name is what the screen calls it (or its tooltip).
  setAccessibleControl(this, AccessibleControl::select([this] { return label_; }));
  if (onChanged) {
    for (const auto& [optionValue, optionLabel] : options) addChoice(optionValue, optionLabel);
    connect(this, &SelectButton::chosen, this, [onChanged](const QVariant& chosen) { onChanged(chosen); });
    connect(this, &QPushButton::clicked, this, [this] { toggleList(); });
  }
  showValue(value, true);
}

void SettingSelect::showValue(const QVariant& value, bool enabled) {
  QString label = value.toString();
  for (const auto& [optionValue, optionLabel] : options_) {
    if (optionValue == value) label = optionLabel;
  }
  label_ = label;
  setKitText(this, label);
  markChoice(value);
  setEnabled(enabled && list() != nullptr);
}

QString SettingSelect::shownLabel() const { return kitText(this); }

void SettingSelect::showEvent(QShowEvent* event) {
  SelectButton::showEvent(event);
  window()->installEventFilter(this);
  followWindow();
}

bool SettingSelect::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window() && event->type() == QEvent::Resize) followWindow();
  return SelectButton::eventFilter(watched, event);
}

void SettingSelect::fillColumn() {
  fillsColumn_ = true;
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setMaximumWidth(QWIDGETSIZE_MAX);
}

void SettingSelect::followWindow() {
  if (!fillsColumn_) setMaximumWidth(int(settingSelectMaxWidth(window()->width())));
}

SettingsPageScaffold::SettingsPageScaffold(QString title, QWidget* body, std::function<void()> onSave,
                                           std::optional<QString> saveLabel, QWidget* parent)
    : QWidget(parent), saveLabel_(std::move(saveLabel)) {
  setKitRole(this, KitRole::page);
  setAttribute(Qt::WA_StyledBackground, true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  QList<QWidget*> actions;
  if (onSave) {
    save_ = new QPushButton;
    save_->setObjectName(QStringLiteral("settings-save"));
    save_->setIcon(kitThemeIcon(KitGlyph::check, &AppPalette::primaryForeground));
    // Named by its label also while it shows only the check mark.
    save_->setAccessibleName(saveLabel_.value_or(KitLocalizations::current().prototypeSave()));
    connect(save_, &QPushButton::clicked, this, [onSave] { onSave(); });
    actions << save_;
  }
  column->addWidget(new PageAppBar(title, actions));
  column->addWidget(body, 1);
}

void SettingsPageScaffold::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!save_) return;
  const double windowWidth = window() ? window()->width() : width();
  if (scaffoldSaveLabelled(windowWidth, saveLabel_)) {
    setKitText(save_, *saveLabel_);
    setKitToolTip(save_, QString());
  } else {
    setKitText(save_, QString());
    setKitToolTip(save_, saveLabel_.value_or(QString()));
  }
}

SettingsPageScroll::SettingsPageScroll(QWidget* child, double maxWidth, QMargins insets, QWidget* parent)
    : QScrollArea(parent) {
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(insets);
  layout->addWidget(new ResponsiveContent(child, maxWidth));
  layout->addStretch(1);
  setWidget(content);
}

}  // namespace tovik
