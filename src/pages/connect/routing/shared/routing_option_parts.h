#pragma once

// The small parts of the routing option forms: a switch row, a choice button with a menu, a help
// paragraph and a collapsible section. They hold no setting of their own; the forms update them
// from the record they are given.

#include <QPushButton>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "pages/connect/routing/shared/routing_layout_rules.h"
#include "pages/connect/routing/shared/routing_setting_row.h"
#include "pages/shared/controls/select_button.h"

class QLabel;
class QMenu;

namespace tovik {

class AppSwitch;

// A setting row whose leading element is the kit's switch, announced with the title; the switch
// shows each new state in place (and keeps the keyboard focus).
class OptionSwitch : public RoutingSettingRow {
  Q_OBJECT

 public:
  OptionSwitch(KitGlyph icon, QString title, bool value, bool enabled, bool divider,
               std::function<void(bool)> onChanged, QString key = {}, std::optional<QString> help = std::nullopt);
  void setState(bool value, bool enabled);
  AppSwitch* control() const { return switch_; }

 private:
  OptionSwitch(AppSwitch* control, KitGlyph icon, QString title, bool enabled, bool divider, QString key,
               std::optional<QString> help);
  AppSwitch* switch_;
};

// An optional label over a full-width outlined button that shows the current choice and opens a
// menu of the choices.
class OptionPicker : public QWidget {
  Q_OBJECT

 public:
  OptionPicker(std::optional<QString> label, std::optional<QString> spokenName, std::function<void(QString)> onChanged,
               QWidget* parent = nullptr);
  void setState(const QString& value, const RoutingChoices& choices, bool enabled);
  SelectButton* button() const { return button_; }
  QMenu* menu() const;

 private:
  std::optional<QString> spokenName_;
  std::function<void(QString)> onChanged_;
  SelectButton* button_ = nullptr;
  RoutingChoices choices_;
};

// A help paragraph in the secondary text colour, 16 in from both sides and 12 above what follows.
QLabel* helpPadding(const QString& text);

// A section that opens under its full-width header button; closed when first shown. While closed
// its content stays built but hidden, so fields inside keep their text.
class RoutingDetails : public QWidget {
  Q_OBJECT

 public:
  RoutingDetails(QString title, QWidget* content, QWidget* parent = nullptr);
  bool isOpen() const { return open_; }
  void setOpen(bool open);
  QPushButton* header() const { return header_; }
  QWidget* content() const { return content_; }

 private:
  void restyle();

  bool open_ = false;
  QPushButton* header_ = nullptr;
  QLabel* chevron_ = nullptr;
  QWidget* box_ = nullptr;
  QWidget* content_ = nullptr;
};

}  // namespace tovik
