#pragma once

// The general dialog of every screen: `showAppDialog` opens an `AppDialog` body inside an
// `AppDialogFrame` over the nearest window. A dialog opened from a dialog does not darken the
// window again, and the lower dialog hides until it is on top again.

#include <QCoroTask>
#include <QFrame>
#include <QList>
#include <QPushButton>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

#include "pages/shared/dialog_surface.h"
#include "pages/shared/feedback_layout.h"

namespace tovik {

class AppDialog : public DialogSurface {
  Q_OBJECT

 public:
  // `content` and the actions become the dialog's children. `closeHandler` replaces the close
  // button's default (closing the dialog without an answer).
  AppDialog(QString title, std::optional<QString> subtitle, QWidget* content, QList<QWidget*> actions,
            std::function<void()> closeHandler = {});

  // Replaces the title and the subtitle (none hides it), for a dialog drawn from a changing state.
  void setTitles(const QString& title, const std::optional<QString>& subtitle);

  // Lays the body out for a window and the height it may take.
  void applyLayout(const QSize& window, int availableHeight);
  const AppDialogBodyLayout& layout() const { return layout_; }

  // Closes the dialog that `dialogContext` lies in with an answer (none: dismissed).
  static void pop(QWidget* dialogContext, std::optional<QVariant> value = std::nullopt);

 private:
  QList<QWidget*> actions_;
  QWidget* actionBox_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* subtitle_ = nullptr;
  QWidget* header_ = nullptr;
  AppDialogBodyLayout layout_;
};

// The builder makes the body with the dialog's own context (for `AppDialog::pop`).
using AppDialogBuilder = std::function<AppDialog*(QWidget* dialogContext)>;

// Opens the dialog; the answer is the value it was closed with, none when dismissed.
QCoro::Task<std::optional<QVariant>> showAppDialog(QWidget* context, AppDialogBuilder builder,
                                                   double desktopMaxWidth = 540);

}  // namespace tovik
