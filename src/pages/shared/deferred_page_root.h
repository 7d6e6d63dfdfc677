#pragma once

#include <QString>
#include <QWidget>
#include <functional>

namespace tovik {

// The root of a branch whose page needs the opened database. The root is made with the shell,
// before start-up has opened it; the page is made the first time the root is shown (after the
// splash), over the services as they are then. A page that cannot be made yet is tried again the
// next time the root is shown.
class DeferredPageRoot : public QWidget {
 public:
  // `makePage` may throw while the services are not up; `name` names the root and its warnings.
  DeferredPageRoot(const QString& name, std::function<QWidget*()> makePage, QWidget* parent = nullptr);

  QWidget* page() const { return page_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::function<QWidget*()> makePage_;
  QWidget* page_ = nullptr;
};

}  // namespace tovik
