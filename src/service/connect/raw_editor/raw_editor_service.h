#pragma once

// Loads a raw configuration into an editing draft and saves a draft back: checks the name and
// the JSON, keeps the limit of three, has the core test the configuration, and, when the
// configuration is the one the running connection uses, restarts it only when the change
// matters to the core and the user agreed. Holds no state between calls.

#include <QCoroTask>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/db/core_config_row.h"
#include "core/db/sql_executor.h"
#include "service/connect/coordinator/connection_coordinator.h"
#include "service/connect/coordinator/connection_preparation.h"
#include "service/connect/raw_editor/xray_raw_validator.h"

namespace tovik {

struct RawEditorDraft {
  std::optional<CoreConfigData> row;  // none for a new configuration
  std::string name;
  std::string text;
};

class RawEditorService {
 public:
  // A test of the text to store in place of the core's; fails to refuse it.
  using Validate = std::function<QCoro::Task<void>(std::string text)>;

  struct Dependencies {
    SqlExecutor* database = nullptr;               // default: the application's database
    ConnectionCoordinator* coordinator = nullptr;  // default: the application's coordinator
    Validate validate;
    // What a preparation with the draft uses besides the database; default: the real parts.
    std::function<ConnectionPreparation::Dependencies()> preparation;
  };

  static constexpr int kMaxNameLength = 32;  // code points

  RawEditorService();
  explicit RawEditorService(Dependencies dependencies);

  // A new draft (the template) without an id; else the stored raw configuration.
  QCoro::Task<RawEditorDraft> load(std::optional<std::int64_t> id = std::nullopt);
  // The saved row's id, or none when the user declined the reconnect.
  QCoro::Task<std::optional<std::int64_t>> save(RawEditorDraft draft,
                                                std::function<QCoro::Task<bool>()> confirmReconnect,
                                                std::function<QCoro::Task<void>(GeoDataImportCommit)> imported = {});

  // The trimmed name (1 to 32 code points, else "name") written into the normalised text.
  static ParsedRawConfiguration namedConfiguration(const std::string& name, const std::string& text);

  // The text of a new configuration.
  static const std::string& templateText();

  // The database the service reads and writes.
  SqlExecutor& database() const { return db_; }

 private:
  SqlExecutor& db_;
  ConnectionCoordinator& coordinator_;
  Validate validate_;
  std::function<ConnectionPreparation::Dependencies()> preparation_;
};

}  // namespace tovik
