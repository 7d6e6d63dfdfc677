#pragma once

// The category list of a routing-data file, which may hold many thousands of categories: only
// the rows in view exist as widgets, each as tall as the first row measured, and they are
// filled again as the list scrolls. A row shows the code, its rule reference below it, the rule
// count and a copy button.

#include <QAbstractScrollArea>
#include <QLabel>
#include <QString>
#include <QToolButton>
#include <functional>
#include <vector>

namespace tovik {

// What one row shows.
struct GeoDataCategoryEntry {
  QString code;
  QString reference;
  QString ruleCount;
  QString copyLabel;  // the copy button's tooltip and accessible name
};

class GeoDataCategoryRow : public QWidget {
  Q_OBJECT

 public:
  explicit GeoDataCategoryRow(QWidget* parent = nullptr);
  void fill(const GeoDataCategoryEntry& entry);
  QToolButton* copyButton() const { return copy_; }
  QLabel* codeLabel() const { return code_; }
  QLabel* referenceLabel() const { return reference_; }

 signals:
  void copyPressed();

 private:
  QLabel* code_;
  QLabel* reference_;
  QLabel* count_;
  QToolButton* copy_;
};

class GeoDataCategoryList : public QAbstractScrollArea {
  Q_OBJECT

 public:
  using Entry = std::function<GeoDataCategoryEntry(int position)>;

  explicit GeoDataCategoryList(QWidget* parent = nullptr);

  // `count` rows, the row at a position drawn from `entry`; `copy` runs for a row's button.
  void setRows(int count, Entry entry, std::function<void(int position)> copy);
  int rowCount() const { return count_; }
  int rowHeight() const { return rowHeight_; }
  // The row widgets that exist now (those in view), in order from the top.
  const std::vector<GeoDataCategoryRow*>& liveRows() const { return rows_; }
  // The position each live row shows.
  int positionOf(const GeoDataCategoryRow* row) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void measure();
  void layoutRows();

  int count_ = 0;
  Entry entry_;
  std::function<void(int)> copy_;
  int rowHeight_ = 0;
  std::vector<GeoDataCategoryRow*> rows_;
  std::vector<int> positions_;
};

}  // namespace tovik
