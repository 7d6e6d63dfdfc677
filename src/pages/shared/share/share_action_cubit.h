#pragma once

// The state holder of a Share button: its state is the busy flag. One press gets the text to
// share from the loader, asks first when a warning goes with it, and hands the text to the
// system share sheet; a failure becomes a toast.

#include <QCoroTask>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "l10n/app_localizations.h"
#include "pages/shared/page_cubit.h"
#include "service/shared/share/share_service/outgoing_share.h"

namespace tovik {

class ShareActionCubit : public PageCubit<bool> {
  Q_OBJECT

 public:
  using Loader = std::function<QCoro::Task<ShareText>()>;

  // The button's side; each member has a harmless default for a holder without a window.
  struct Ui {
    // The button is still there, shown, and nothing lies above it (default: true).
    std::function<bool()> canUse;
    // Title, content and confirm label of the question; default: no.
    std::function<QCoro::Task<bool>(QString, QString, QString)> confirm;
    std::function<void(QString)> toast;
    // The button's rectangle in global coordinates, when it is laid out.
    std::function<std::optional<QRect>()> origin;
    std::function<const AppLocalizations&()> texts;  // default: the catalogue without a view context
  };

  explicit ShareActionCubit(Ui ui = {}, std::unique_ptr<OutgoingShare> share = nullptr, QObject* parent = nullptr);
  ~ShareActionCubit() override;

  bool busy() const { return state(); }
  const OutgoingShare& outgoing() const { return *share_; }

  // Nothing while busy or when the button cannot be used.
  QCoro::Task<void> run(Loader loader, std::optional<QString> warning);

 private:
  bool canUse() const { return isPageActive() && ui_.canUse(); }

  Ui ui_;
  std::shared_ptr<OutgoingShare> share_;
  std::shared_ptr<const AppLocalizations> ownTexts_;
};

}  // namespace tovik
