#pragma once

// The local API service the Xray page tests open their pages over: its settings in the test's
// preference file, no LAN proxy to clash with, and empty answers for what its endpoints return.

#include <memory>

#include "core/preferences/preferences_key.h"
#include "service/advanced/local_api/local_api_service.h"

namespace tovik::test {

inline std::unique_ptr<LocalApiService> localApiOver(PreferencesKey& preferences) {
  LocalApiService::Dependencies d;
  d.readSettings = [&preferences] { return preferences.readLocalApi(); };
  d.saveSettings = [&preferences](Json json) { return preferences.saveLocalApi(std::move(json)); };
  d.lanProxyPort = []() -> QCoro::Task<std::optional<int>> { co_return std::nullopt; };
  d.information = []() -> QCoro::Task<Json> { co_return Json::object(); };
  d.validate = [](Json) -> QCoro::Task<Json> { co_return Json::object(); };
  d.compile = d.validate;
  return std::make_unique<LocalApiService>(std::move(d));
}

}  // namespace tovik::test
