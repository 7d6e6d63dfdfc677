#pragma once

// One subscription in detail: its name, link and configuration mode, the provider's
// appearance, its servers, and the actions on it (update, edit, reinstall, delete).

#include "pages/servers/details/server_details_page.h"

namespace tovik {

class ServerSourcePage : public ServerDetailsPage {
  Q_OBJECT

 public:
  explicit ServerSourcePage(ServerSourceParams params, QWidget* parent = nullptr);

 protected:
  void build(QVBoxLayout* column) override;

 private:
  std::int64_t id_;
};

}  // namespace tovik
