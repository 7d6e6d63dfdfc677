#pragma once

// The body of the "Updates and sources" dialog: every subscription the search lets through with
// its mode, last check, status, usage, last error and a "Check for updates" button; a tap on a
// section opens the subscription's details. It holds nothing: it redraws the ServersController's
// state (and the event bus's download flag) and calls the holder's operations.

#include <QPointer>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace tovik {

class ServersController;

class ServerSourcesView : public QWidget {
  Q_OBJECT

 public:
  explicit ServerSourcesView(ServersController& controller, QWidget* parent = nullptr);

  void redraw();
  // As tall as the whole list: the dialog decides how much of it shows and the rest scrolls.
  QSize sizeHint() const override;

 private:
  QPointer<ServersController> controller_;
  QScrollArea* scroll_ = nullptr;
  QWidget* list_ = nullptr;
};

}  // namespace tovik
