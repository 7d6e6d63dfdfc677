#pragma once

// A button that shows an icon before its label, or in the icon's place a small progress
// indicator while the button's operation runs.

#include <QIcon>
#include <QPushButton>
#include <QString>

class QLabel;

namespace tovik {

class ButtonProgressIndicator;

class IconProgressButton : public QPushButton {
  Q_OBJECT

 public:
  IconProgressButton(QIcon icon, QString label, QWidget* parent = nullptr);

  void setBusy(bool busy);
  bool isBusy() const { return busy_; }
  QString label() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 private:
  QLabel* icon_ = nullptr;
  ButtonProgressIndicator* indicator_ = nullptr;
  QLabel* label_ = nullptr;
  bool busy_ = false;
};

}  // namespace tovik
