#pragma once

// The setup page's view for one state: the step's content, the feedback (progress line,
// failure text, Retry) and the footer actions, in a compact form up to 720 px and a wide form
// beyond. Action controls pass their action to the callback; enablement follows the state.

#include <QPixmap>
#include <QWidget>
#include <functional>
#include <optional>

#include "pages/launch/setup/setup_layout_rules.h"
#include "pages/launch/setup/setup_page_state.h"

class QVBoxLayout;
class QScrollArea;

namespace tovik {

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
  QWidget* buildContent(bool compact);
  QWidget* buildFooter(bool compact);
  QWidget* buildButton(const QString& label, SetupAction action, const char* name, bool compact, int kind,
                       bool enabled);

  ActionHandler onAction_;
  SetupPageState state_;
  bool requiresInterface_ = true;
  std::optional<QString> failureText_;
  std::optional<bool> builtCompact_;
  std::optional<SetupStep> builtStep_;
  QVBoxLayout* layout_ = nullptr;
  QWidget* content_ = nullptr;
  QScrollArea* scroll_ = nullptr;
};

// The product mark at `size` logical pixels, drawn from its vector source.
QPixmap setupProductMark(int size, qreal devicePixelRatio);

}  // namespace tovik
