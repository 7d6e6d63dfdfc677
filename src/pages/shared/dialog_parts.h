#pragma once

// The two parts the connect dialogs (and other dialogs and pages) are made of: the dialog
// button, with an optional icon and a busy flag, and the callout panel with its icon.

#include <QFrame>
#include <QString>
#include <functional>
#include <optional>

#include "pages/shared/controls/icon_progress_button.h"
#include "pages/shared/kit_icons.h"

class QLabel;

namespace tovik {

// An icon and a wrapping text on a rounded panel: destructive (the destructive tint, icon and
// text in the destructive colour) or plain (the muted surface, the icon in the primary colour,
// the text in the description colour). The icon stays at the top of the text.
class ConnectCallout : public QFrame {
  Q_OBJECT

 public:
  ConnectCallout(KitGlyph icon, QString text, bool destructive, QWidget* parent = nullptr);
  bool destructive() const { return destructive_; }
  KitGlyph glyph() const { return glyph_; }
  QLabel* text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void paintIcon();

  KitGlyph glyph_;
  bool destructive_;
  QLabel* icon_ = nullptr;
  QLabel* text_ = nullptr;
};

// A dialog's button: outlined, or filled (in the destructive style when asked); a 16-pixel
// icon before its label when given, and in its place a progress indicator while busy. Busy
// changes only the content: without an action the button is disabled, with one it is not.
class ConnectDialogButton : public IconProgressButton {
  Q_OBJECT

 public:
  struct Options {
    QString label;
    std::function<void()> action;
    std::optional<KitGlyph> icon;
    bool outlined = false;
    bool destructive = false;
    bool busy = false;
  };
  explicit ConnectDialogButton(Options options, QWidget* parent = nullptr);

  std::optional<KitGlyph> glyph() const { return glyph_; }

 private:
  std::optional<KitGlyph> glyph_;
};

}  // namespace tovik
