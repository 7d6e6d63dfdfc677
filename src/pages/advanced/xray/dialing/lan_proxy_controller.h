#pragma once

// The LAN proxy page's holder: the port of the proxy offered to the local network, typed in a
// field and checked (1024 to 65535) before the policy editor service checks it against the local
// API and a custom route's inbounds. The switch itself lives on the runtime page. A policy holder
// without a draft: it loads one at once, and saves without an outbound interface.

#include <QString>
#include <optional>

#include "pages/advanced/policy/policy_editor_controller.h"

namespace tovik {

class LanProxyController : public PolicyEditorController {
  Q_OBJECT

 public:
  LanProxyController(PolicyEditorContext context, PageUi& ui);

  // The field's text as the user edits it; the first change clears a refused port's message.
  void portChanged(const QString& text);
  const QString& portText() const { return portText_; }
  // The text the field is set to after a load, with its serial.
  const QString& portField() const { return portField_; }
  int portFieldSerial() const { return portFieldSerial_; }
  // Checks the typed port, writes it into the draft and saves; a refused port is shown under
  // the field (and the page focuses it).
  QCoro::Task<bool> save(bool pop = true);

  // The refused port's message, shown under the field instead of in the action bar.
  std::optional<QString> portError() const;
  std::optional<QString> panelError() const override;
  bool plainSaveLabel() const override { return true; }

 protected:
  // Each loaded draft fills the port field again.
  void draftLoaded() override;

 signals:
  // A typed port was refused: the page focuses the field and brings it into view.
  void portRefused();

 private:
  QString portText_;
  QString portField_;
  int portFieldSerial_ = 0;
  bool portRefused_ = false;
};

// The port typed in a field: trimmed decimal digits from 1024 to 65535, else none.
std::optional<int> parseProxyPort(const QString& text);

}  // namespace tovik
