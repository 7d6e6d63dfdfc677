#pragma once

// The theme page: the three themes as a list with an explicit Save in the app bar.

#include "pages/settings/theme/theme_page_controller.h"
#include "pages/shared/page_host.h"

namespace tovik {

class ThemePage : public PageHost<ThemeController> {
  Q_OBJECT

 public:
  explicit ThemePage(AppEventBus& bus, QWidget* parent = nullptr);

 protected:
  void render() override;

 private:
  void build();

  bool hosted_ = false;
};

}  // namespace tovik
