#include "pages/advanced/xray/xray_page_parts.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QTimer>

#include "pages/shared/chrome/page_chrome.h"
#include "pages/shared/controls/small_controls.h"
#include "pages/shared/rows/settings_rows.h"
#include "pages/theme/app_typography.h"

namespace tovik {

bool isNarrowWindow(double windowWidth) { return windowWidth <= 720; }

double xrayPageGutter(double windowWidth) {
  return isNarrowWindow(windowWidth) ? 14 : AppSpacing::advancedDesktopGutter(windowWidth);
}

QLabel* xrayText(const QString& text, TextToken token, ColorRole role, bool selectable) {
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  setTextStyle(label, token);
  setColorRole(label, role);
  if (selectable) label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  return label;
}

QPushButton* xrayButton(const QString& label, const QString& key, std::optional<ButtonVariant> variant) {
  auto* button = new QPushButton(label);
  button->setObjectName(key);
  button->setAccessibleName(label);
  if (variant) setVariant(button, *variant);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

namespace {

// A row that toggles its switch when pressed anywhere.
class ToggleRow : public QWidget {
 public:
  ToggleRow(bool value, std::function<void(bool)> onChanged) : value_(value), onChanged_(std::move(onChanged)) {}

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && onChanged_ && rect().contains(event->position().toPoint())) {
      onChanged_(!value_);
    }
  }

 private:
  bool value_;
  std::function<void(bool)> onChanged_;
};

}  // namespace

QWidget* xrayToggleField(const QString& key, const QString& title, const std::optional<QString>& hint, bool value,
                         std::function<void(bool)> onChanged) {
  auto* row = new ToggleRow(value, onChanged);
  row->setObjectName(key);
  row->setEnabled(bool(onChanged));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 10, 0, 10);
  layout->setSpacing(12);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  texts->addWidget(xrayText(title, TextToken::settingsRow, ColorRole::foreground));
  if (hint) texts->addWidget(xrayText(*hint, TextToken::supporting, ColorRole::mutedForeground));
  layout->addLayout(texts, 1);
  auto* toggle = new AppSwitch(value, bool(onChanged), onChanged);
  toggle->setObjectName(key + QStringLiteral("-switch"));
  toggle->setAccessibleName(title);
  layout->addWidget(toggle, 0, Qt::AlignVCenter);
  return row;
}

QWidget* xrayLabeledField(const QString& label, QWidget* control, const QString& key) {
  auto* field = new QWidget;
  field->setObjectName(key);
  auto* layout = new QVBoxLayout(field);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  layout->addWidget(xrayText(label, TextToken::fieldLabel, ColorRole::foreground));
  layout->addWidget(control);
  if (control->accessibleName().isEmpty()) control->setAccessibleName(label);
  return field;
}

RebuildColumn::RebuildColumn(int spacing, QWidget* parent) : QWidget(parent), column_(new QVBoxLayout(this)) {
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(spacing);
}

void RebuildColumn::replace(const QList<QWidget*>& children) {
  while (QLayoutItem* item = column_->takeAt(0)) {
    if (QWidget* old = item->widget()) {
      old->hide();
      old->setParent(nullptr);
      old->deleteLater();
    }
    delete item;
  }
  for (QWidget* child : children) column_->addWidget(child);
  column_->addStretch(1);
}

RowBusyMark::RowBusyMark(QWidget* parent)
    : QWidget(parent), progress_(new ButtonProgressIndicator(16)), chevron_(makeRowChevron()) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(progress_);
  row->addWidget(chevron_);
  setBusy(false);
}

void RowBusyMark::setBusy(bool busy) {
  progress_->setVisible(busy);
  chevron_->setVisible(!busy);
}

bool RowBusyMark::isBusy() const { return !progress_->isHidden(); }

XrayPageFrame::XrayPageFrame(PageAppBar* appBar, QWidget* body, double maxWidth, QWidget* bottomBar, QWidget* parent)
    : QWidget(parent), scroll_(new QScrollArea), content_(new QWidget), body_(body), maxWidth_(maxWidth) {
  setKitRole(this, KitRole::page);
  setAttribute(Qt::WA_StyledBackground, true);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(appBar);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* row = new QHBoxLayout(content_);
  row->addStretch(1);
  row->addWidget(body_, 100);
  row->addStretch(1);
  body_->setMaximumWidth(int(maxWidth_));
  scroll_->setWidget(content_);
  outer->addWidget(scroll_, 1);
  if (bottomBar) outer->addWidget(bottomBar);
}

void XrayPageFrame::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const double width = event->size().width();
  const int gutter = int(xrayPageGutter(width));
  content_->layout()->setContentsMargins(gutter, 20, gutter, isNarrowWindow(width) ? 24 : 28);
}

}  // namespace tovik
