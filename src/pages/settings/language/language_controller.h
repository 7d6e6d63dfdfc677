#pragma once

// The language page's state holder: the choice shown in the list, applied only by Save.

#include <QCoroTask>
#include <optional>

#include "pages/shared/page_cubit.h"
#include "service/shared/event_bus/language_code.h"

namespace tovik {

class AppEventBus;

struct LanguagePageState {
  LanguageCode languageCode = LanguageCode::system;
  bool saving = false;

  bool operator==(const LanguagePageState&) const = default;
};

class LanguageController : public PageCubit<LanguagePageState> {
  Q_OBJECT

 public:
  // Starts from the language in force.
  LanguageController(AppEventBus& bus, PageUi& ui);

  // Shows the choice; nothing is stored (ignored while saving).
  void updateLanguageCode(std::optional<LanguageCode> code);
  // Stores and publishes the shown choice, then closes the page.
  QCoro::Task<void> save();

 private:
  AppEventBus& bus_;
};

}  // namespace tovik
