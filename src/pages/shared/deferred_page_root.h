#pragma once

#include <QString>
#include <QWidget>
#include <functional>

namespace tovik {

// The root of a branch whose page needs the opened database. The root is made with the shell,
// before start-up has opened it; the page is made the first time the root is shown (after the
// splash), over the services as they are then. A page that cannot be made yet is tried again the
// next time the root is shown.
//
// The page is made with the root as its parent: a finished page moved into a shown root would be
// styled again widget by widget, a large share of the window's first frame.
class DeferredPageRoot : public QWidget {
 public:
  // `makePage(parent)` makes the page as a child of `parent` (the root); it may throw while the
  // services are not up. `name` names the root and its warnings.
  using MakePage = std::function<QWidget*(QWidget* parent)>;
  DeferredPageRoot(const QString& name, MakePage makePage, QWidget* parent = nullptr);

  QWidget* page() const { return page_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  MakePage makePage_;
  QWidget* page_ = nullptr;
};

}  // namespace tovik
