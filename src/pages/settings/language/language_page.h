#pragma once

// The language page: the six choices by their native names in a drop-down, applied by Save.

#include "pages/settings/language/language_controller.h"
#include "pages/settings/settings_widgets.h"
#include "pages/shared/page_host.h"

namespace tovik {

class PageAppBar;
class SettingSelect;

class LanguagePage : public PageHost<LanguageController> {
  Q_OBJECT

 public:
  explicit LanguagePage(AppEventBus& bus, QWidget* parent = nullptr);
  SettingSelect* select() const { return select_; }

 protected:
  void render() override;

 private:
  void build();

  bool hosted_ = false;
  PageAppBar* appBar_ = nullptr;
  QWidget* body_ = nullptr;
  QWidget* selectHolder_ = nullptr;
  SettingSelect* select_ = nullptr;
  std::optional<LanguagePageState> shown_;
  QPushButton* cancel_ = nullptr;
  IconProgressButton* save_ = nullptr;
};

}  // namespace tovik
