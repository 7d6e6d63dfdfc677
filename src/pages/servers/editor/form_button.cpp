/*
 * A push button that shows its label through a child ButtonProgress rather than its own text, with
 * the accessible name holding the current label and busy_ carrying the busy state over when the
 * child is replaced.
 */
#include "pages/servers/editor/form_button.h"

#include <QHBoxLayout>
#include <algorithm>

#include "pages/shared/controls/small_controls.h"
#include "pages/theme/style_roles.h"

namespace tovik {

FormButton::FormButton(const QString& label, bool outlined, const QString& key, QWidget* parent) : QPushButton(parent) {
  setObjectName(key);
  if (outlined) setVariant(this, ButtonVariant::outline);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(12, 0, 12, 0);
  content_ = new ButtonProgress(label, false);
  // Clicks on the label have to reach the button underneath.
  content_->setAttribute(Qt::WA_TransparentForMouseEvents);
  layout->addWidget(content_, 0, Qt::AlignCenter);
  setMinimumHeight(40);
  setAccessibleName(label);
}

void FormButton::setBusy(bool busy) {
  if (busy_ == busy) return;
  busy_ = busy;
  content_->setBusy(busy);
}

void FormButton::setLabel(const QString& label) {
  // The accessible name doubles as the record of the label shown.
  if (accessibleName() == label) return;
  setAccessibleName(label);
  // The label widget keeps its text; a new one replaces it.
  auto* layout = this->layout();
  layout->removeWidget(content_);
  content_->deleteLater();
  // Starting from busy_ keeps the indicator when the label changes while busy.
  content_ = new ButtonProgress(label, busy_);
  content_->setAttribute(Qt::WA_TransparentForMouseEvents);
  layout->addWidget(content_);
  layout->setAlignment(content_, Qt::AlignCenter);
  updateGeometry();
}

QSize FormButton::sizeHint() const {
  const QSize base = QPushButton::sizeHint();
  const QSize label = content_->sizeHint();
  // A label 100 px wide asks for at least 140 px.
  return {std::max(base.width(), label.width() + 40), std::max(base.height(), 40)};
}

QSize FormButton::minimumSizeHint() const { return sizeHint(); }

}  // namespace tovik
