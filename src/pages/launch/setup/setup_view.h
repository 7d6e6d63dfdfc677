#pragma once

// The setup page's view for one state: the step's content, the feedback (progress line,
// failure text, Retry) and the footer actions, in a compact form up to 720 px and a wide form
// beyond. Action controls pass their action to the callback; enablement follows the state.

#include <QWidget>
#include <functional>
#include <optional>

#include "pages/launch/setup/setup_page_state.h"

class QVBoxLayout;

namespace tovik {

// Compact up to 720 px; a width that is not known counts as wide.
bool setupIsCompact(std::optional<double> width);

class SetupView : public QWidget {
  Q_OBJECT

 public:
  using ActionHandler = std::function<void(SetupAction)>;

  explicit SetupView(ActionHandler onAction, QWidget* parent = nullptr);

  void render(const SetupPageState& state, bool requiresInterface, std::optional<QString> failureText);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();

  ActionHandler onAction_;
  SetupPageState state_;
  bool requiresInterface_ = true;
  std::optional<QString> failureText_;
  std::optional<bool> builtCompact_;
  QVBoxLayout* layout_ = nullptr;
  QWidget* content_ = nullptr;
};

}  // namespace tovik
