#pragma once

// Where a user corrects a subscription's name and link: the subscription form of the
// add-servers flow over the stored row, saved through the subscription service. Closed with the
// subscription's id after a save, with nothing otherwise.

#include <cstdint>

#include "pages/servers/import/server_import_controller.h"
#include "pages/shared/page_host.h"

namespace tovik {

class ServerImportFormPage;

class SubscriptionEditorPage : public PageHost<ServerImportController> {
  Q_OBJECT

 public:
  SubscriptionEditorPage(ServerImportController::Services services, std::int64_t subscriptionId,
                         QWidget* parent = nullptr);

  ServerImportFormPage* form() const { return form_; }

 protected:
  void render() override;

 private:
  ServerImportFormPage* form_ = nullptr;
};

}  // namespace tovik
