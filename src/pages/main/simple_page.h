#pragma once

// The plain page the shell's own pages are made of: a bar with the page's title above a body.

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace tovik {

class PageAppBar;

class SimplePage : public QWidget {
  Q_OBJECT

 public:
  explicit SimplePage(QWidget* parent = nullptr);

  void setTitle(const QString& title);
  QString title() const { return title_->text(); }
  QLabel* titleLabel() const { return title_; }
  PageAppBar* appBar() const { return bar_; }
  // The area below the bar.
  QVBoxLayout* body() const { return body_; }

 private:
  PageAppBar* bar_ = nullptr;
  QLabel* title_ = nullptr;
  QVBoxLayout* body_ = nullptr;
};

}  // namespace tovik
