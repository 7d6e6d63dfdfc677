#pragma once

// The small parts of the rule form: a collapsible condition row, the chips of a choice list and
// the three-way action selector. They hold nothing of the rule: the form sets their state from
// the holder's and forwards presses.

#include <QAbstractButton>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "pages/connect/routing/custom/rule/custom_rule_state.h"
#include "pages/shared/kit_icons.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tovik {

// A 1-px line in the outline colour, across (horizontal) or upright (vertical).
class RuleDivider : public QWidget {
  Q_OBJECT

 public:
  explicit RuleDivider(Qt::Orientation orientation, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The header of a condition row: icon, title, a one-line summary and a chevron (down while
// open, forward while closed), on the highlighted background while open.
class RuleConditionHeader : public QAbstractButton {
  Q_OBJECT

 public:
  RuleConditionHeader(KitGlyph icon, QString title, QWidget* parent = nullptr);
  void setState(const QString& summary, bool expanded);
  // The summary lists values (domains, ports, protocol names) that read left to right in every
  // language; it still stands at the start side under the title.
  void setValuesLeftToRight();
  QString summary() const { return summaryText_; }
  bool isExpanded() const { return expanded_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void refresh();

  QString title_;
  QString summaryText_;
  bool expanded_ = false;
  QLabel* summary_ = nullptr;
  QLabel* chevron_ = nullptr;
};

// A condition row: its header, and under it the editor while open.
class RuleConditionField : public QWidget {
  Q_OBJECT

 public:
  RuleConditionField(KitGlyph icon, QString title, QWidget* editor, std::function<void()> onToggle,
                     QWidget* parent = nullptr);
  void setState(const QString& summary, bool expanded);
  RuleConditionHeader* header() const { return header_; }
  QWidget* editor() const { return editor_; }

 private:
  RuleConditionHeader* header_ = nullptr;
  QWidget* editor_ = nullptr;
};

// A help text over one selectable chip per choice, wrapping 6 apart.
class RuleChipGroup : public QWidget {
  Q_OBJECT

 public:
  RuleChipGroup(QString help, QString keyPrefix, std::function<void(QString)> onToggle, QWidget* parent = nullptr);
  // The chips to show and which of them are chosen.
  void setState(const RuleChoices& chips, const QStringList& chosen);
  std::vector<QPushButton*> chips() const;

 private:
  QString keyPrefix_;
  std::function<void(QString)> onToggle_;
  QWidget* flow_ = nullptr;
  RuleChoices shown_;
};

// Use VPN, Direct and Block as three equal segments in one frame.
class RuleActionSelector : public QWidget {
  Q_OBJECT

 public:
  RuleActionSelector(std::function<void(RoutingRuleAction)> onChosen, QWidget* parent = nullptr);
  void setAction(RoutingRuleAction action);
  QAbstractButton* segment(RoutingRuleAction action) const;

 private:
  std::vector<QAbstractButton*> segments_;
};

}  // namespace tovik
