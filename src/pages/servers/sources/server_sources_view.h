#pragma once

// The body of the "Updates and sources" dialog: every subscription the search lets through with
// its mode, last check, status, usage, last error and a "Check for updates" button; a tap on a
// section opens the subscription's details. It holds nothing of its own: it shows the
// ServersController's state (and the event bus's download flag) and calls the holder's
// operations. Each subscription's section is made once and shows every later state in place (a
// latency batch or a download leaves a focused button focused); the servers of each subscription
// are counted off the UI thread, once per catalogue.

#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>
#include <optional>

#include "pages/shared/latest_build.h"
#include "service/servers/catalog/server_catalog.h"

class QScrollArea;
class QVBoxLayout;

namespace tovik {

class ServersController;
class SourceSection;
class SourcesEmptySection;

class ServerSourcesView : public QWidget {
  Q_OBJECT

 public:
  explicit ServerSourcesView(ServersController& controller, QWidget* parent = nullptr);
  ~ServerSourcesView() override;

  void redraw();
  // The counts shown are those of the holder's current catalogue.
  bool countsCurrent() const;
  // As tall as the whole list: the dialog decides how much of it shows and the rest scrolls.
  QSize sizeHint() const override;

 private:
  // The servers of each subscription in one catalogue.
  struct Counts {
    ServerCatalog catalog = ServerCatalog();
    std::map<std::int64_t, int> bySubscription;
  };

  QPointer<ServersController> controller_;
  QScrollArea* scroll_ = nullptr;
  QWidget* list_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  SourcesEmptySection* empty_ = nullptr;
  std::map<std::int64_t, SourceSection*> sections_;
  std::shared_ptr<const Counts> counts_;
  std::optional<ServerCatalog> counting_;
  std::unique_ptr<LatestBuild<std::shared_ptr<const Counts>>> count_;
};

}  // namespace tovik
