#pragma once

// The button that makes a whole group the connection's selection: a check (or an empty circle)
// with "Use" and a pill with the number of entry servers; for a provider's group "Choose
// configuration", which opens the group. Hidden for a group that has no selection.

#include <QPushButton>

#include "pages/servers/browser/shown_glyph.h"
#include "pages/servers/server_group.h"

class QLabel;
class QGraphicsOpacityEffect;

namespace tovik {

class ButtonProgressIndicator;
class ServersController;
struct GroupFacts;

// 42 px on a narrow window, 32 px in a group row, 36 px otherwise.
int serverUseButtonHeight(bool narrow, bool compact);

class ServerUseButton : public QPushButton {
  Q_OBJECT

 public:
  // compact: the small form of the browser's group rows.
  ServerUseButton(ServersController& controller, bool compact, QWidget* parent = nullptr);
  // facts: the group's counted facts (none: asked of the holder).
  void show(const ServerGroup& group, bool narrow, const GroupFacts* facts = nullptr);
  QLabel* pill() const { return pill_; }
  // As wide as its content: a push button does not ask its own layout.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 private:
  void press();
  void setAccessibleNameOnce(const QString& name);

  ServersController& controller_;
  bool compact_;
  bool narrow_ = false;
  ServerGroup group_;
  ButtonProgressIndicator* progress_ = nullptr;
  QLabel* mark_ = nullptr;
  ShownGlyph markGlyph_;
  QLabel* label_ = nullptr;
  QLabel* pill_ = nullptr;
  QGraphicsOpacityEffect* fade_ = nullptr;
};

}  // namespace tovik
