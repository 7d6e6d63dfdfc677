#include "pages/shared/controls/icon_progress_button.h"

#include <QHBoxLayout>
#include <QLabel>

#include "pages/shared/controls/small_controls.h"

namespace tovik {

namespace {
constexpr int kIconSize = 16;
constexpr int kHorizontalPadding = 10;
}  // namespace

IconProgressButton::IconProgressButton(QIcon icon, QString label, QWidget* parent) : QPushButton(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kHorizontalPadding, 0, kHorizontalPadding, 0);
  row->setSpacing(8);
  icon_ = new QLabel(this);
  icon_->setPixmap(icon.pixmap(kIconSize, kIconSize));
  icon_->setFixedSize(kIconSize, kIconSize);
  indicator_ = new ButtonProgressIndicator(kIconSize, this);
  indicator_->hide();
  label_ = new QLabel(label, this);
  label_->setProperty("textStyle", QStringLiteral("configurationTool"));
  row->addStretch(1);
  row->addWidget(icon_);
  row->addWidget(indicator_);
  row->addWidget(label_);
  row->addStretch(1);
  for (QWidget* part : {static_cast<QWidget*>(icon_), static_cast<QWidget*>(indicator_), static_cast<QWidget*>(label_)}) {
    part->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  setAccessibleName(label);
}

QString IconProgressButton::label() const { return label_->text(); }

void IconProgressButton::setBusy(bool busy) {
  busy_ = busy;
  icon_->setVisible(!busy);
  indicator_->setVisible(busy);
}

QSize IconProgressButton::sizeHint() const {
  const QSize content = layout()->sizeHint();
  return {content.width(), std::max(content.height(), minimumHeight())};
}

QSize IconProgressButton::minimumSizeHint() const { return sizeHint(); }

}  // namespace tovik
