#pragma once

// The installed-app picker's state holder: the installed apps (the chosen ones first), a search
// over names and package names, and the choice in the order it was made. A chosen package that
// is no longer installed stays chosen and is listed as missing.

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "core/bridge/native/bridge_records.h"
#include "pages/shared/page_cubit.h"

namespace tovik {

struct AndroidAppsPageState {
  QStringList selected;  // in the order chosen
  std::vector<AndroidAppInfo> apps;
  bool loading = true;
  bool failed = false;
  std::optional<QString> failure;  // the failed read's user text
  QString query;                   // trimmed and lower-cased

  bool operator==(const AndroidAppsPageState&) const = default;
};

class AndroidAppsController : public PageCubit<AndroidAppsPageState> {
  Q_OBJECT

 public:
  using ReadApps = std::function<QCoro::Task<std::vector<AndroidAppInfo>>()>;

  // readApps: default the host's installed apps (none on the desktop).
  AndroidAppsController(QStringList selected, PageUi& ui, ReadApps readApps = {}, QObject* parent = nullptr);

  QCoro::Task<void> load();
  void search(const QString& text);
  void toggle(const QString& packageName);
  // Closes the page with the chosen packages.
  void finish();

  std::vector<AndroidAppInfo> visibleApps() const;
  QStringList missingPackages() const;

 private:
  ReadApps readApps_;
};

}  // namespace tovik
