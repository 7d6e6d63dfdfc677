#pragma once

// A row of widgets that wraps onto further rows when the width runs out, each row packed
// against the end side (the right, or the left in right-to-left layouts). A widget is never
// wider than the row.

#include <QLayout>
#include <QList>
#include <optional>

namespace tovik {

class EndFlowLayout : public QLayout {
  Q_OBJECT

 public:
  explicit EndFlowLayout(int gap, QWidget* parent = nullptr);
  // packAtStart: rows start at the start side instead (tool rows that read like text).
  EndFlowLayout(int gap, bool packAtStart, QWidget* parent = nullptr);
  ~EndFlowLayout() override;
  // The gap between rows when it differs from the gap between widgets.
  void setRowGap(int gap) { rowGap_ = gap; }

  void addItem(QLayoutItem* item) override;
  int count() const override { return int(items_.size()); }
  QLayoutItem* itemAt(int index) const override { return items_.value(index); }
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

 private:
  int arrange(const QRect& rect, bool apply) const;

  int gap_;
  std::optional<int> rowGap_;
  bool packAtStart_ = false;
  QList<QLayoutItem*> items_;
};

}  // namespace tovik
