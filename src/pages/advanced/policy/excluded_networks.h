#pragma once

// An editable list of network ranges, one field per range, with an optional maximum count.
// Every keystroke, addition and removal publishes the texts of all fields, as typed; a list
// given from outside is matched field by field, so a row keeps its field (and focus) when a
// row above it is removed.

#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace tovik {

class ExcludedNetworks : public QWidget {
  Q_OBJECT

 public:
  ExcludedNetworks(QString keyPrefix, std::optional<int> maximum, std::function<void(QStringList)> onChanged,
                   QWidget* parent = nullptr);

  // The list from the draft, and whether it can be edited.
  void render(const QStringList& values, bool enabled);

  QStringList texts() const;
  int rowCount() const { return int(rows_.size()); }
  QLineEdit* field(int index) const { return rows_.at(std::size_t(index)).field; }
  QPushButton* removeButton(int index) const { return rows_.at(std::size_t(index)).remove; }
  QPushButton* addButton() const { return add_; }

 private:
  struct Row {
    QWidget* frame = nullptr;
    QLineEdit* field = nullptr;
    QPushButton* remove = nullptr;
  };
  void addRow(const QString& text);
  void removeRow(QWidget* frame);
  void publish();
  void refreshRows();

  QString keyPrefix_;
  std::optional<int> maximum_;
  std::function<void(QStringList)> onChanged_;
  std::vector<Row> rows_;
  QVBoxLayout* rowsColumn_ = nullptr;
  QWidget* empty_ = nullptr;
  QPushButton* add_ = nullptr;
  bool enabled_ = true;
  bool rendering_ = false;
};

}  // namespace tovik
