#pragma once

// The base of a policy detail page: it owns its state holder (made from the page's draft), puts
// the page's body into the shared frame, and draws the frame and the body after every change.
// A subclass builds its widgets into `body()`, then calls `host(...)`, and draws in renderBody.

#include <QVBoxLayout>
#include <memory>
#include <utility>

#include "pages/advanced/policy/policy_editor_controller.h"
#include "pages/advanced/policy/policy_widgets.h"
#include "pages/shared/page_host.h"

namespace tovik {

template <typename Holder>
class PolicyDetailPage : public PageHost<Holder> {
 public:
  PolicyDetailScaffold* scaffold() const { return scaffold_; }

 protected:
  PolicyDetailPage(const QString& objectName, const QString& title, QStringList help) {
    this->setObjectName(objectName);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    body_ = new QWidget;
    bodyColumn_ = new QVBoxLayout(body_);
    bodyColumn_->setContentsMargins(0, 0, 0, 0);
    bodyColumn_->setSpacing(20);
    scaffold_ = new PolicyDetailScaffold(
        title, std::move(help), body_, [this] { this->holder().cancel(); },
        [this] { this->launch(QStringLiteral("Save policy"), save()); });
    column->addWidget(scaffold_);
  }

  QVBoxLayout* body() const { return bodyColumn_; }

  // The page's own save (the base save closes the page with true).
  virtual QCoro::Task<void> save() { co_await this->holder().save(); }
  virtual bool saveAllowed() const { return true; }
  virtual void renderBody() = 0;

  void render() final {
    scaffold_->render(this->holder(), saveAllowed());
    renderBody();
  }

 private:
  QWidget* body_ = nullptr;
  QVBoxLayout* bodyColumn_ = nullptr;
  PolicyDetailScaffold* scaffold_ = nullptr;
};

}  // namespace tovik
