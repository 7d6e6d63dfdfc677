#pragma once

// The theme page's state holder: the theme shown in the list, applied only by Save.

#include <QCoroTask>
#include <optional>

#include "pages/shared/page_cubit.h"
#include "service/shared/event_bus/theme_code.h"

namespace tovik {

class AppEventBus;

struct ThemePageState {
  ThemeCode themeCode = ThemeCode::system;

  bool operator==(const ThemePageState&) const = default;
};

class ThemeController : public PageCubit<ThemePageState> {
  Q_OBJECT

 public:
  // Starts from the theme in force.
  ThemeController(AppEventBus& bus, PageUi& ui);

  // Shows the choice; nothing is stored.
  void updateThemeCode(std::optional<ThemeCode> code);
  // Stores and publishes the shown choice, then closes the page. Each press runs a save.
  QCoro::Task<void> save();

 private:
  AppEventBus& bus_;
};

}  // namespace tovik
