/*
 * Fills an empty, margin-free root with its page on a show event; page_ doubles as the mark that
 * this is done, and a std::exception leaves it null, so a later show calls makePage_ again.
 */
#include "pages/shared/deferred_page_root.h"

#include <QDebug>
#include <QVBoxLayout>
#include <exception>

namespace tovik {

DeferredPageRoot::DeferredPageRoot(const QString& name, MakePage makePage, QWidget* parent)
    : QWidget(parent), makePage_(std::move(makePage)) {
  setObjectName(name);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
}

void DeferredPageRoot::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (page_) return;
  try {
    page_ = makePage_(this);
    layout()->addWidget(page_);
  } catch (const std::exception& e) {
    qWarning().noquote() << objectName() << "could not make its page:" << e.what();
  }
}

}  // namespace tovik
