#pragma once

// One choice of the routing page: an icon, the name and description, the "Current selection"
// badge when chosen (with a highlighted border), an optional diagnostic line, and the Use, Edit
// and Delete buttons the choice has. A card shows new facts of its choice in place (setContent),
// so a press that makes the page busy leaves the keyboard focus on the button pressed.

#include <QFrame>
#include <QString>
#include <functional>
#include <optional>

#include "pages/shared/kit_icons.h"

class QLabel;
class QPushButton;

namespace tovik {

class RoutingChoiceCard : public QFrame {
  Q_OBJECT

 public:
  struct Content {
    KitGlyph icon = KitGlyph::globe;
    QString name;
    QString description;
    std::optional<QString> diagnostic;
    bool selected = false;
    bool usable = true;
    bool busy = false;
    QString useKey;  // carried by "Use", or by the badge once selected
    std::function<void()> use;
    std::function<void()> edit;    // none: no Edit
    std::function<void()> remove;  // none: no Delete
  };

  explicit RoutingChoiceCard(Content content, QWidget* parent = nullptr);
  // The same choice with new facts and actions; whether it has Edit and Delete is decided when
  // it is made.
  void setContent(Content content);
  bool isSelected() const { return content_.selected; }
  QPushButton* useButton() const { return use_; }
  QPushButton* editButton() const { return edit_; }
  QPushButton* deleteButton() const { return delete_; }
  QLabel* badge() const { return badge_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  Content content_;
  QLabel* icon_ = nullptr;
  QLabel* name_ = nullptr;
  QLabel* description_ = nullptr;
  QLabel* diagnostic_ = nullptr;
  QLabel* badge_ = nullptr;
  QPushButton* use_ = nullptr;
  QPushButton* edit_ = nullptr;
  QPushButton* delete_ = nullptr;
};

}  // namespace tovik
