#pragma once

// The holder of the local API page: the pending enable choice and port, applied together by
// Save; the listening state and the last start failure; copying and renewing the token. The
// token is never part of the state's texts: every error shows it as "[redacted]".

#include <QString>
#include <exception>
#include <functional>
#include <optional>

#include "pages/shared/page_cubit.h"
#include "service/advanced/local_api/local_api_settings.h"

namespace tovik {

class LocalApiService;

struct LocalApiPageState {
  std::optional<LocalApiSettings> saved;
  bool enabled = false;
  bool loading = true;
  bool saving = false;
  bool resetting = false;
  bool copying = false;
  bool listening = false;
  std::optional<QString> lastError;
  std::optional<QString> error;
  // The text the port field is set to; changed only by a load or a save.
  QString portField;
  int portFieldSerial = 0;

  bool idle() const { return !loading && !saving && !resetting && !copying; }
  bool operator==(const LocalApiPageState&) const = default;
};

class LocalApiController : public PageCubit<LocalApiPageState> {
  Q_OBJECT

 public:
  // Puts a text on the system clipboard; throws when it cannot.
  using WriteClipboard = std::function<void(const QString&)>;

  LocalApiController(LocalApiService& service, PageUi& ui, WriteClipboard writeClipboard = {});

  QCoro::Task<void> load();
  void setEnabled(bool enabled);
  // What the user typed in the port field.
  void setPortText(const QString& text) { portText_ = text; }
  const QString& portText() const { return portText_; }
  QCoro::Task<void> save();
  QCoro::Task<void> copyToken();
  QCoro::Task<void> resetToken();

  // The failure's detail with every known token replaced by "[redacted]"; none without one.
  std::optional<QString> safeError(const std::exception_ptr& error, const std::string& token = {}) const;

 private:
  std::optional<QString> redacted(QString text, const std::string& token) const;
  std::optional<QString> serviceLastError(const std::string& token) const;
  void showSettings(const LocalApiSettings& settings);

  LocalApiService& service_;
  WriteClipboard writeClipboard_;
  QString portText_;
};

}  // namespace tovik
