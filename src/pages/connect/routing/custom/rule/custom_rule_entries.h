#pragma once

// The rows of the domain or the IP condition: one field per row with routing-data suggestions
// under it while it has focus, a remove button, and "Add another" below.

#include <QString>
#include <QWidget>
#include <map>

#include "pages/connect/routing/custom/rule/custom_rule_controller.h"

class QCompleter;
class QLineEdit;
class QPushButton;
class QStringListModel;
class QToolButton;
class QVBoxLayout;

namespace tovik {

class RuleEntryList : public QWidget {
  Q_OBJECT

 public:
  // condition: domains or ips; title: the condition's title, which the fields are announced with.
  RuleEntryList(CustomRoutingRuleController& controller, RoutingRuleCondition condition, QString title,
                QString placeholder, QWidget* parent = nullptr);

  // Brings the rows in line with the holder's rows and texts.
  void render();

  QLineEdit* field(int position) const;  // counted from 0
  QToolButton* removeButton(int position) const;
  QPushButton* addButton() const { return add_; }
  QCompleter* completer(int position) const;

 private:
  struct Row {
    QWidget* widget = nullptr;
    QLineEdit* field = nullptr;
    QToolButton* remove = nullptr;
    QWidget* spacer = nullptr;
    QCompleter* completer = nullptr;
    QStringListModel* options = nullptr;
  };

  Row makeRow(RuleEntryKey key);
  void suggest(RuleEntryKey key);
  const Row* rowAt(int position) const;

  CustomRoutingRuleController& controller_;
  RoutingRuleCondition condition_;
  QString title_;
  QString placeholder_;
  QVBoxLayout* rowsLayout_ = nullptr;
  QPushButton* add_ = nullptr;
  std::map<RuleEntryKey, Row> rows_;
};

}  // namespace tovik
