#pragma once

// A dialog shown over the window: a barrier that covers the window and the dialog's body on
// top of it. Routes stack; the top-most is the current one. Popping a route answers the
// coroutine that opened it.

#include <QColor>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "pages/shared/dialog_result.h"
#include "pages/theme/app_theme.h"

namespace tovik {

class DialogRoute : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    QColor barrier = AppBarrier::dialog();
    bool barrierDismissible = true;
    bool hideWhenCovered = false;  // the body disappears while another route is above it
  };
  // Places the body for the current window size.
  using Placer = std::function<void(QWidget& body, const QSize& window)>;

  // Opens a route over the window of `context`.
  static DialogRoute* push(QWidget* context, Options options);

  // The body and the rule that places it; the route owns the body.
  void setBody(QWidget* body, Placer placer);
  QWidget* body() const { return body_; }

  // Closes the route with an answer (none: dismissed). Only the first call counts.
  void pop(std::optional<QVariant> value = std::nullopt);

  std::shared_ptr<DialogResult> result() const { return result_; }
  const Options& options() const { return options_; }

  // The route that `widget` lies in, or null.
  static DialogRoute* of(const QWidget* widget);
  // The open routes of a window, lowest first.
  static QList<DialogRoute*> stackOf(const QWidget* window);
  bool isCurrent() const;

  // Lays the body out again (after its content changed).
  void relayout();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  DialogRoute(QWidget* window, Options options);
  static void refreshStack(const QWidget* window);

  Options options_;
  QPointer<QWidget> body_;
  Placer placer_;
  std::shared_ptr<DialogResult> result_ = std::make_shared<DialogResult>();
  bool popped_ = false;
};

}  // namespace tovik
