#pragma once

// The LAN proxy page's holder: the port of the proxy offered to the local network, typed in a
// field and checked (1024 to 65535) before the policy editor service checks it against the local
// API and a custom route's inbounds. The switch itself lives on the runtime page.

#include <QString>

#include "pages/advanced/xray/dialing/policy_draft_controller.h"

namespace tovik {

class LanProxyController : public PolicyDraftController {
  Q_OBJECT

 public:
  LanProxyController(Services services, PageUi& ui);

  QCoro::Task<void> load() override;
  // The field's text as the user edits it; the first change clears a refused port's message.
  void portChanged(const QString& text);
  const QString& portText() const { return portText_; }
  // The text the field is set to after a load, with its serial.
  const QString& portField() const { return portField_; }
  int portFieldSerial() const { return portFieldSerial_; }
  QCoro::Task<bool> save(bool pop = true);

 private:
  QString portText_;
  QString portField_;
  int portFieldSerial_ = 0;
};

// The port typed in a field: trimmed decimal digits from 1024 to 65535, else none.
std::optional<int> parseProxyPort(const QString& text);

}  // namespace tovik
