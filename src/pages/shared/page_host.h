#pragma once

// The base of a page widget that shows one state holder:
//
//   class SharePage : public PageHost<ShareController, AppDialog> { ... };
//
// - The page owns its holder (`host(...)`) and its real window port (`ui()`, handed to the
//   holder when it is made). Each published state is drawn by the page's `render()`, once
//   when the holder is hosted and again after every change.
// - When the page goes, the holder is closed, and it is kept (with the window port, which then
//   answers every ask with the harmless value) until its close has finished.
// - `launch(operation, task)` runs a slot's task bound to the page: it ends with the page, a
//   cancellation is silent and any other failure is logged (a holder's `perform` has already
//   turned the expected ones into toasts).

#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <concepts>
#include <memory>
#include <utility>

#include "core/async/launch.h"
#include "pages/shared/page_cubit.h"
#include "pages/shared/widget_page_ui.h"

namespace tovik {

// Closes the holder on its own, then frees it and then the window port it used.
void releasePageHolder(std::unique_ptr<PageCubitBase> holder, std::unique_ptr<PageUi> ui);

template <typename Cubit, typename Base = QWidget>
class PageHost : public Base {
 public:
  Cubit& holder() const { return *holder_; }

  ~PageHost() override {
    if (!holder_) return;
    QObject::disconnect(holder_.get(), nullptr, this, nullptr);
    releasePageHolder(std::move(holder_), std::move(ui_));
  }

 protected:
  // The base widget's own constructor arguments.
  template <typename... Args>
  requires std::constructible_from<Base, Args...>
  explicit PageHost(Args&&... baseArgs)
      : Base(std::forward<Args>(baseArgs)...), ui_(std::make_unique<WidgetPageUi>(this)) {}

  // The window port to build the holder with.
  PageUi& ui() const { return *ui_; }

  // Takes the holder and draws its state now and after every change. Call it from the page's
  // constructor once the widgets that render() touches exist.
  void host(std::unique_ptr<Cubit> holder) {
    holder_ = std::move(holder);
    QObject::connect(holder_.get(), &PageCubitBase::stateChanged, this, [this] { render(); });
    render();
  }

  // Draws holder().state().
  virtual void render() = 0;

  // A slot's task, bound to the page (see above).
  void launch(const QString& operation, QCoro::Task<void> task) { tovik::launch(this, operation, std::move(task)); }
  template <typename Start>
  void launch(const QString& operation, Start&& start) {
    tovik::launch(this, operation, std::forward<Start>(start));
  }

 private:
  std::unique_ptr<PageUi> ui_;
  std::unique_ptr<Cubit> holder_;
};

}  // namespace tovik
