#pragma once

// The real window port of a page: toasts and confirmations over the page's window, the
// platform's file pickers (window-modal, no nested event loop), the system's address handler,
// and the router for pushing and leaving. The page it serves may go first: then every ask
// answers the harmless value (no toast, not confirmed, no file, not opened).

#include <QPointer>
#include <QWidget>
#include <functional>

#include "pages/shared/page_ui.h"

namespace tovik {

class WidgetPageUi final : public PageUi {
 public:
  // How pages reach the router, which lies above the kit; the window's shell installs it.
  struct Navigator {
    // Pushes the segment under the page's current branch with the extra; the page's result.
    std::function<QCoro::Task<std::optional<QVariant>>(QWidget* page, QString segment, RouteExtra extra)> push;
    // Closes the routed page (or dialog route) that `page` is, with a result.
    std::function<void(QWidget* page, std::optional<QVariant> result)> pop;
  };
  static void setNavigator(Navigator navigator);

  explicit WidgetPageUi(QWidget* page);

  const AppLocalizations& texts() const override;
  void toast(const QString& message) override;
  QCoro::Task<bool> confirm(AppConfirmationDialog dialog) override;
  QCoro::Task<std::optional<QString>> pickFile(OpenFileRequest request) override;
  QCoro::Task<bool> saveFile(SaveFileRequest request) override;
  QCoro::Task<bool> openUrl(QUrl url) override;
  void pop(std::optional<QVariant> result = std::nullopt) override;
  bool isCurrent() const override;

 protected:
  QCoro::Task<std::optional<QVariant>> pushSegment(QString segment, RouteExtra extra) override;

 private:
  QPointer<QWidget> page_;
};

// Whether `screen` (any widget of a page) is shown with nothing above it, asked later: false
// once it is gone. For a state holder that acts for a screen other than its own page.
std::function<bool()> screenShownCheck(QWidget* screen);

}  // namespace tovik
