#pragma once

// The switch row of the settings-style forms: a title, an optional hint under it and a switch at
// the end; a press anywhere on an enabled row toggles it. A page makes it once and shows each of
// its states in it (showValue), so the switch keeps the keyboard focus and moves only when the
// value really changes.

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;

namespace tovik {

class AppSwitch;

class FormSwitchRow : public QWidget {
  Q_OBJECT

 public:
  // The object names of the row and of its switch (the control tests and journeys press).
  struct Names {
    QString row;
    QString toggle;
  };
  // `sidePadding`: space at the row's start and end (0 where the card already pads its body).
  FormSwitchRow(Names names, const QString& title, const std::optional<QString>& hint,
                std::function<void(bool)> onChanged, int sidePadding = 14, QWidget* parent = nullptr);

  // The value shown, and whether the user can change it now. Never reported as the user's change.
  void showValue(bool value, bool enabled);
  void setHint(const std::optional<QString>& hint);
  // A small mark (a progress indicator) put just before the switch.
  void addBeforeSwitch(QWidget* mark);
  AppSwitch* toggle() const { return switch_; }
  QLabel* titleLabel() const { return title_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void(bool)> onChanged_;
  QHBoxLayout* row_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* hint_ = nullptr;
  AppSwitch* switch_ = nullptr;
};

}  // namespace tovik
