#pragma once

// The frame of the read-only code viewers: a title bar, a status pill and the export button, a
// framed panel for the text that fills the page, and a notice line under it. The unavailable
// view is what the panel shows when there is nothing to show. Both viewers (the configuration
// and the log file) stand on it.

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QBoxLayout;
class QPushButton;

namespace tovik {

class IconProgressButton;
class PageAppBar;

class RuntimeCodeScaffold : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    QString title;
    QString status;
    QString exportLabel;
    QString exportNotice;
    std::function<void()> onExport;
    // Makes the pill a button while `setStatus` says it can be pressed; none: always plain text.
    std::function<void()> onStatus;
  };

  explicit RuntimeCodeScaffold(Options options, QWidget* parent = nullptr);

  // The panel's content (owned by the scaffold from then on).
  void setBody(QWidget* body);
  void setExport(bool enabled, bool exporting);
  // The pill's text, and whether it is a button now (only with an onStatus).
  void setStatus(const QString& status, bool pressable);
  IconProgressButton* exportButton() const { return export_; }
  // The pill while it can be pressed; none without an onStatus.
  QPushButton* statusButton() const { return statusButton_; }
  QWidget* panel() const { return panel_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void relayout();

  QWidget* content_ = nullptr;
  QBoxLayout* header_ = nullptr;
  QLabel* pill_ = nullptr;
  QPushButton* statusButton_ = nullptr;
  IconProgressButton* export_ = nullptr;
  QWidget* panel_ = nullptr;
  QWidget* body_ = nullptr;
  std::optional<bool> narrow_;
};

// A centred alert icon over a selectable message, both in the secondary text colour.
class RuntimeCodeUnavailable : public QWidget {
  Q_OBJECT

 public:
  explicit RuntimeCodeUnavailable(const QString& message, QWidget* parent = nullptr);

  // Another message in place (a page that keeps the view across states).
  void setMessage(const QString& message);
  QLabel* messageLabel() const { return text_; }

 private:
  QLabel* text_ = nullptr;
};

}  // namespace tovik
