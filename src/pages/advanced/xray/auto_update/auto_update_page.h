#pragma once

// The automatic updates page: whether subscriptions and routing data refresh on their own and
// how often, saved together; the activity indicator shows running downloads.

#include <QPushButton>

#include "pages/advanced/xray/auto_update/auto_update_controller.h"
#include "pages/shared/page_host.h"

namespace tovik {

class RebuildColumn;

class AutoUpdatePage : public PageHost<AutoUpdateController> {
  Q_OBJECT

 public:
  explicit AutoUpdatePage(PreferencesKey& preferences, QWidget* parent = nullptr);

 protected:
  void render() override;

 private:
  RebuildColumn* body_ = nullptr;
  QPushButton* save_ = nullptr;
};

}  // namespace tovik
