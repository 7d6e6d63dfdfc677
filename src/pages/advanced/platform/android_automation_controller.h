#pragma once

// The Android external automation page's state holder: whether other apps may start and stop
// the VPN by an authenticated broadcast, copying or resetting the token they must carry, and
// the broadcast parameters. The setting lives on the Android host; on the desktop nothing
// answers, so the page shows the failure and Retry. No text it shows ever holds the token.

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

#include "core/bridge/native/bridge_records.h"
#include "pages/shared/page_cubit.h"
#include "service/advanced/android/android_automation_service.h"

namespace tovik {

struct AutomationPageState {
  std::optional<AndroidAutomationSettings> saved;
  bool loading = true;
  std::optional<QString> writing;  // "enable" or "reset"
  QSet<QString> copying;           // "token", "parameters"
  bool openingHelp = false;
  std::optional<QString> error;

  bool operator==(const AutomationPageState&) const = default;
};

class AutomationController : public PageCubit<AutomationPageState> {
  Q_OBJECT

 public:
  struct Dependencies {
    std::optional<AndroidAutomationService> service;     // default: over the host bridge
    std::function<void(const QString&)> writeClipboard;  // default: the system clipboard
    std::function<QString()> languageCode;               // default: the catalogue's language
  };

  explicit AutomationController(PageUi& ui, Dependencies dependencies = {}, QObject* parent = nullptr);

  QCoro::Task<void> load();
  QCoro::Task<void> setEnabled(bool value);
  QCoro::Task<void> resetToken();
  QCoro::Task<void> copy(const QString& kind, const QString& text);
  QCoro::Task<void> openHelp();

  // The six lines to enter in the automation tool.
  static QStringList broadcastParameters();
  // The failure's technical text with every token replaced by "[redacted]".
  static QString safeErrorText(const std::exception_ptr& error);
  // The documentation page of the automation setup for a language.
  static QUrl helpUrl(const QString& languageCode);

 private:
  QCoro::Task<void> write(const QString& kind, std::function<QCoro::Task<AndroidAutomationSettings>()> action);

  AndroidAutomationService service_;
  Dependencies deps_;
};

}  // namespace tovik
