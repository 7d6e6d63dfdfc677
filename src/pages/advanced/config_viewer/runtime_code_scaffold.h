#pragma once

// The frame of the read-only code viewers: a title bar, a status pill and the export button, a
// framed panel for the text that fills the page, and a notice line under it. The unavailable
// view is what the panel shows when there is nothing to show.

#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QBoxLayout;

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
  };

  explicit RuntimeCodeScaffold(Options options, QWidget* parent = nullptr);

  // The panel's content (owned by the scaffold from then on).
  void setBody(QWidget* body);
  void setExport(bool enabled, bool exporting);
  IconProgressButton* exportButton() const { return export_; }
  QWidget* panel() const { return panel_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void relayout();

  QWidget* content_ = nullptr;
  QBoxLayout* header_ = nullptr;
  QLabel* pill_ = nullptr;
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
};

}  // namespace tovik
