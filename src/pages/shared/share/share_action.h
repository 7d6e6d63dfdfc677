#pragma once

// The Share button: hands the text its loader gives to the system share sheet, after a
// confirmation when a warning goes with the text. Disabled while it is not enabled or busy.

#include <QString>
#include <memory>
#include <optional>

#include "pages/shared/controls/icon_progress_button.h"
#include "pages/shared/share/share_action_cubit.h"

namespace tovik {

class ShareAction : public IconProgressButton {
  Q_OBJECT

 public:
  // share: the sheet (the desktop one when null).
  ShareAction(ShareActionCubit::Loader loader, std::optional<QString> warning, bool enabled, QWidget* parent = nullptr,
              std::unique_ptr<OutgoingShare> share = nullptr);
  ~ShareAction() override;

  void setShareEnabled(bool enabled);
  void setWarning(std::optional<QString> warning);
  void setLoader(ShareActionCubit::Loader loader) { loader_ = std::move(loader); }
  const std::optional<QString>& warning() const { return warning_; }
  ShareActionCubit& cubit() { return *cubit_; }

 private:
  void render();
  bool canUse() const;

  ShareActionCubit::Loader loader_;
  std::optional<QString> warning_;
  bool enabled_;
  std::unique_ptr<ShareActionCubit> cubit_;
};

}  // namespace tovik
