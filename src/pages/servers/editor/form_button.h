#pragma once

// The buttons of the server forms: outlined or filled, the label preceded by a small progress
// indicator while busy (busy does not disable the button).

#include <QPushButton>
#include <QString>

namespace tovik {

class ButtonProgress;

class FormButton : public QPushButton {
  Q_OBJECT

 public:
  FormButton(const QString& label, bool outlined, const QString& key, QWidget* parent = nullptr);
  void setBusy(bool busy);
  void setLabel(const QString& label);
  bool isBusy() const { return busy_; }
  // Wide enough for the label (and the indicator) in the font in force.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 private:
  ButtonProgress* content_ = nullptr;
  bool busy_ = false;
};

}  // namespace tovik
