#pragma once

// The theme page: the three themes as a list with an explicit Save in the app bar. It is made once
// (again after a change of language) and shows each choice in the rows' marks.

#include "pages/settings/theme/theme_page_controller.h"
#include "pages/shared/page_host.h"

#include <utility>
#include <vector>

namespace tovik {

class SettingsChoiceIndicator;

class ThemePage : public PageHost<ThemeController> {
  Q_OBJECT

 public:
  explicit ThemePage(AppEventBus& bus, QWidget* parent = nullptr);

 protected:
  void render() override;

 private:
  void build();

  bool hosted_ = false;
  bool built_ = false;
  std::vector<std::pair<ThemeCode, SettingsChoiceIndicator*>> marks_;
};

}  // namespace tovik
