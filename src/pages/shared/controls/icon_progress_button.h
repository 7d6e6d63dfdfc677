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
  // Another icon and label in the same button (a page showing a new state in place).
  void setContent(QIcon icon, const QString& label);
  bool isBusy() const { return busy_; }
  QString label() const;
  void setLabel(const QString& label);
  void setButtonIcon(QIcon icon);
  QLabel* labelWidget() const { return label_; }
  // The icon before the label (drawn in the button's text colour).
  QIcon buttonIcon() const { return glyph_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* event) override;

 private:
  QIcon glyph_;
  QWidget* icon_ = nullptr;
  ButtonProgressIndicator* indicator_ = nullptr;
  QLabel* label_ = nullptr;
  bool busy_ = false;
};

}  // namespace tovik
