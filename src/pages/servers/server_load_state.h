#pragma once

// The loading frame of a screen that waits for its holder's first load: a spinner, the failure
// with "Retry" when loading failed (even after an earlier load succeeded), otherwise the screen.
// The failure's view is made the first time a load fails: most screens never show it, and its
// styled parts were a share of every open. The spinner, likewise, is made when the wait is first
// shown.

#include <QWidget>
#include <exception>
#include <functional>

class QLabel;
class QPushButton;
class QStackedLayout;

namespace tovik {

class ButtonProgressIndicator;

enum class ServerLoadView { loading, failed, content };

// Failed wins over ready.
ServerLoadView serverLoadView(bool ready, bool failed);

class ServerLoadState : public QWidget {
  Q_OBJECT

 public:
  // child: the screen shown once loaded (owned from now on); none yet, when a large screen is to
  // be made in place (with this as its parent) and handed over with setChild.
  ServerLoadState(QWidget* child, std::function<void()> onRetry, QWidget* parent = nullptr);
  void setChild(QWidget* child);

  void setLoad(bool ready, bool failed, std::exception_ptr failure);
  ServerLoadView view() const { return view_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showFailure(std::exception_ptr failure);

  std::function<void()> onRetry_;
  QStackedLayout* stack_ = nullptr;
  QWidget* loading_ = nullptr;
  ButtonProgressIndicator* spinner_ = nullptr;
  QWidget* failedView_ = nullptr;
  QLabel* failureText_ = nullptr;
  QPushButton* retry_ = nullptr;
  QWidget* child_ = nullptr;
  ServerLoadView view_ = ServerLoadView::loading;
};

}  // namespace tovik
