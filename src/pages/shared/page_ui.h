#pragma once

// The one window port of a screen's state holder: everything a holder asks of the window goes
// through it (a toast, a confirmation, a file to open or to save, an address to open, leaving
// the page with a result, opening another page, the texts). The page gives its holder the real
// one (WidgetPageUi, over the kit's toaster, dialogs, file picker and the router); tests give a
// recording one (tests/support/recording_page_ui.h) that answers from a script.
//
// Every wait here may outlive the holder: await it through the holder's `guard`.

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "l10n/app_localizations.h"
#include "pages/shared/widgets/app_confirmation_dialog.h"
#include "pages/shared/route_extra.h"

namespace tovik {

// A page of the route table as a screen opens it: the path segment under the current branch,
// the extra it takes and the result it is closed with. Each screen declares its own next to its
// page (for example `inline const PageRoute<SharePageParams> kShareRoute{"share"}`).
template <typename Extra, typename Result = std::monostate>
struct PageRoute {
  using ExtraType = Extra;
  using ResultType = Result;
  QString segment;
};

// A file to open: the picker's title and its name filters ("JSON (*.json)").
struct OpenFileRequest {
  QString title;
  QStringList nameFilters;
};

// Bytes to save where the user chooses, under a suggested file name.
struct SaveFileRequest {
  QByteArray bytes;
  QString suggestedName;
};

class PageUi {
 public:
  virtual ~PageUi() = default;

  // The message catalogue of the window's current language.
  virtual const AppLocalizations& texts() const = 0;

  // A 2-second toast in the page's window (nothing once the page is gone).
  virtual void toast(const QString& message) = 0;

  // The confirmation dialog; true only when its confirm button was pressed (a dismissal, or a
  // page that is gone, answers false).
  virtual QCoro::Task<bool> confirm(AppConfirmationDialog dialog) = 0;

  // The file picker, without a nested event loop: the chosen path, none when cancelled.
  virtual QCoro::Task<std::optional<QString>> pickFile(OpenFileRequest request) = 0;

  // Saves the bytes where the user chooses: true when saved, false when the user cancelled;
  // a failure to write is raised.
  virtual QCoro::Task<bool> saveFile(SaveFileRequest request) = 0;

  // Opens an address with the system's handler; whether it opened.
  virtual QCoro::Task<bool> openUrl(QUrl url) = 0;

  // Closes the page (or the dialog it lies in) with a result for whoever opened it.
  virtual void pop(std::optional<QVariant> result = std::nullopt) = 0;

  // Whether the page is still shown with nothing (no dialog) above it.
  virtual bool isCurrent() const = 0;

  // Opens the route's page under the current branch with the extra and answers the result it
  // is closed with; none when it closes without one (or with a value of another type).
  template <typename Extra, typename Result>
  QCoro::Task<std::optional<Result>> push(const PageRoute<Extra, Result>& route, Extra extra) {
    const std::optional<QVariant> answer = co_await pushSegment(route.segment, RouteExtra(std::move(extra)));
    std::optional<Result> result;
    if constexpr (!std::is_same_v<Result, std::monostate>) {
      if (answer && answer->template canConvert<Result>()) result = answer->template value<Result>();
    } else if (answer) {
      result = std::monostate{};
    }
    co_return result;
  }

 protected:
  // The untyped push behind `push`: the route's segment and its extra.
  virtual QCoro::Task<std::optional<QVariant>> pushSegment(QString segment, RouteExtra extra) = 0;
};

}  // namespace tovik
