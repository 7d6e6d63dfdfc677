#pragma once

// The end of a row that opens something and waits on something now and then: a 16-px progress
// indicator while it waits, else the row's chevron (or nothing, for a row without one).

#include <QWidget>

namespace tovik {

class RowBusyMark : public QWidget {
  Q_OBJECT

 public:
  explicit RowBusyMark(bool chevron = true, QWidget* parent = nullptr);
  void setBusy(bool busy);
  bool isBusy() const;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QWidget* progress_;
  QWidget* chevron_;
  bool hasChevron_;
};

}  // namespace tovik
