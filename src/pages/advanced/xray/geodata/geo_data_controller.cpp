/*
 * Runs the store's slow operations as coroutines and turns their outcomes into page state.
 * Updating, deleting and adding share one pattern: refuse to start while the row or form is busy,
 * mark it busy, await the store, stop without touching the state if the page is closing, then
 * write the outcome and clear the mark. The file lists come only from the two streams that
 * initialize connects, so a finished operation writes messages and errors but never files. The
 * name and address being typed live outside the state, and fieldSerial announces their clearing.
 */
#include "pages/advanced/xray/geodata/geo_data_controller.h"

#include "core/async/launch.h"
#include "pages/advanced/xray/geodata/geo_data_routes.h"
#include "service/advanced/xray/geodata/geo_data_service.h"
#include "service/advanced/xray/geodata/geo_data_streams.h"
#include "service/advanced/xray/geodata/geo_data_validator.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {

namespace {

using State = GeoDataPageState;

bool isDefaultRow(const GeoDataData& row) { return row.id == -1 || row.id == -2; }

// Only the row, the size and the error count here; a change in nothing else makes two files
// differ.
bool sameFile(const GeoDataFile& a, const GeoDataFile& b) {
  return a.row == b.row && a.size == b.size && a.error == b.error;
}

}  // namespace

// Together with custom this splits files in two: each file lands in exactly one of the lists, and
// both keep the order of files.
std::vector<GeoDataFile> GeoDataPageState::defaults() const {
  std::vector<GeoDataFile> out;
  for (const GeoDataFile& file : files) {
    if (isDefaultRow(file.row)) out.push_back(file);
  }
  return out;
}

std::vector<GeoDataFile> GeoDataPageState::custom() const {
  std::vector<GeoDataFile> out;
  for (const GeoDataFile& file : files) {
    if (!isDefaultRow(file.row)) out.push_back(file);
  }
  return out;
}

// The four-iterator std::equal also returns false when the lists differ in length. The failure
// pointers are equal only for the same exception object, so the same error thrown twice makes two
// different states.
bool GeoDataPageState::operator==(const GeoDataPageState& other) const {
  return std::equal(files.begin(), files.end(), other.files.begin(), other.files.end(), sameFile) &&
         pending == other.pending && errors == other.errors && formError == other.formError && type == other.type &&
         loading == other.loading && failed == other.failed && failure == other.failure && formBusy == other.formBusy &&
         updatingAll == other.updatingAll && updating == other.updating && deleting == other.deleting &&
         adding == other.adding && message == other.message && messageSerial == other.messageSerial &&
         fieldSerial == other.fieldSerial;
}

GeoDataController::GeoDataController(GeoDataService& service, PageUi& ui)
    : PageCubit(GeoDataPageState{}, ui), service_(service) {}

// Defined here because the header only forward-declares the stream types, and unique_ptr needs
// them complete to destroy them.
GeoDataController::~GeoDataController() = default;

QString GeoDataController::failureText(const std::exception_ptr& error) const {
  return appFailureMessage(pageUi()->texts(), error);
}

// The serial rises even when the text repeats: showing the same success text twice moves it from,
// say, 3 to 4, so the second message still makes a different state.
void GeoDataController::showMessage(const QString& text) {
  update([&text](State& s) {
    s.message = text;
    ++s.messageSerial;
  });
}

// Leaves files and pending as they were; only the three load fields change.
void GeoDataController::loadFailed(std::exception_ptr error) {
  update([&error](State& s) {
    s.loading = false;
    s.failed = true;
    s.failure = error;
  });
}

// Destroying a stream also removes its signal connections, so nothing from an old stream reaches
// the state afterwards.
void GeoDataController::dropStreams() {
  published_.reset();
  pendingStream_.reset();
}

// On a retry the old streams stay connected while the installation is awaited, and are replaced
// only after it succeeds. The loading flag outlives this coroutine on success: it falls when the
// first published list arrives, or when a stream reports a failure.
QCoro::Task<void> GeoDataController::initialize() {
  update([](State& s) {
    s.loading = true;
    s.failed = false;
    s.failure = nullptr;
  });
  const CancellationSignal closing = closingSignal();
  std::exception_ptr failure;
  try {
    co_await guard(service_.ensureInstalled());
  } catch (...) {
    failure = std::current_exception();
  }
  if (closing.isCancelled()) co_return;
  if (failure) {
    loadFailed(failure);
    co_return;
  }
  dropStreams();
  try {
    published_ = service_.watchPublished();
    pendingStream_ = service_.watchPending();
  } catch (...) {
    // The first watch may have succeeded before the second threw, so both are dropped and no
    // half-connected pair remains.
    dropStreams();
    loadFailed(std::current_exception());
    co_return;
  }
  connect(published_.get(), &GeoDataPublishedStream::updated, this, [this](const std::vector<GeoDataFile>& files) {
    update([&files](State& s) {
      s.files = files;
      s.loading = false;
      s.failed = false;
      s.failure = nullptr;
    });
  });
  // Pending rows do not touch the loading flag; only the published list ends the loading state.
  connect(pendingStream_.get(), &GeoDataPendingStream::updated, this,
          [this](const std::vector<GeoDataData>& rows) { update([&rows](State& s) { s.pending = rows; }); });
  connect(published_.get(), &GeoDataPublishedStream::failed, this,
          [this](std::exception_ptr error) { loadFailed(error); });
  connect(pendingStream_.get(), &GeoDataPendingStream::failed, this,
          [this](std::exception_ptr error) { loadFailed(error); });
}

// The row is taken by value because the coroutine still needs it after suspending.
QCoro::Task<void> GeoDataController::updateSource(std::optional<GeoDataData> row) {
  // No row, id -1 and id -2 all map to the key -1, while id 7 keeps the key 7. A key other than -1
  // therefore proves that row holds a value, which the dereference below relies on.
  const std::int64_t key = (!row || row->id < 0) ? kDefaultGeoDataKey : row->id;
  if (!isPageActive() || state().fileBusy(key)) co_return;
  // The busy check and this mark have no co_await between them, so a second press finds the key
  // already in the set and returns.
  update([key](State& s) {
    s.errors.erase(key);
    s.updating.insert(key);
  });
  const CancellationSignal closing = closingSignal();
  std::exception_ptr failure;
  try {
    if (key == kDefaultGeoDataKey) {
      co_await guard(service_.updateDefaults());
    } else {
      co_await guard(service_.updateCustom(*row));
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (closing.isCancelled()) co_return;
  if (!failure) {
    showMessage(pageUi()->texts().prototypeGeodataUpdated());
  } else {
    const QString text = failureText(failure);
    update([key, &text](State& s) { s.errors[key] = text; });
  }
  // Runs after success and failure alike; without it the row would stay busy and canUpdateAll
  // would stay false.
  update([key](State& s) { s.updating.remove(key); });
}

QCoro::Task<void> GeoDataController::deleteSource(GeoDataData row) {
  const std::int64_t id = row.id;
  if (!isPageActive() || id < 0 || state().fileBusy(id)) co_return;
  // Marked before the question is asked, so neither an update of this row nor "Update all" can
  // start while the dialog is open.
  update([id](State& s) { s.deleting.insert(id); });
  const AppLocalizations& texts = pageUi()->texts();
  AppConfirmationDialog dialog;
  dialog.title = texts.prototypeDeleteCustomDatasetQuestion();
  dialog.subject = row.name + QStringLiteral(".dat");
  dialog.message = texts.prototypeDeleteDatasetWarning();
  dialog.cancelLabel = texts.prototypeCancel();
  dialog.confirmLabel = texts.prototypeDelete();
  dialog.destructive = true;
  const CancellationSignal closing = closingSignal();
  std::exception_ptr failure;
  try {
    const bool confirmed = co_await guard(pageUi()->confirm(dialog));
    if (confirmed) {
      // The old error is erased only after confirmation; cancelling the dialog leaves it on the
      // row.
      update([id](State& s) { s.errors.erase(id); });
      co_await guard(service_.deleteGeoDat(row));
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (closing.isCancelled()) co_return;
  if (failure) {
    const QString text = failureText(failure);
    update([id, &text](State& s) { s.errors[id] = text; });
  }
  update([id](State& s) { s.deleting.remove(id); });
}

// Needs every row idle, and fileBusy then reports every key as busy until the end, so no single
// update or delete can write an error that the replacement of the whole map below would lose.
QCoro::Task<void> GeoDataController::updateAll() {
  if (!isPageActive() || !state().canUpdateAll()) co_return;
  update([](State& s) {
    s.updatingAll = true;
    s.errors.clear();
  });
  const CancellationSignal closing = closingSignal();
  std::exception_ptr failure;
  GeoDataService::UpdateFailures failures;
  try {
    failures = co_await guard(service_.updateAll());
  } catch (...) {
    failure = std::current_exception();
  }
  if (closing.isCancelled()) co_return;
  if (!failure) {
    std::map<std::int64_t, QString> errors;
    // A normal return can still carry failures for single keys. The success message is shown only
    // when there are none.
    for (const auto& [key, error] : failures) errors[key] = failureText(error);
    update([&errors](State& s) { s.errors = errors; });
    if (errors.empty()) showMessage(pageUi()->texts().prototypeAllGeodataUpdated());
  } else if (!isCancellationFailure(failure)) {
    // Data clearing paused the store: nothing to report.
    const QString text = failureText(failure);
    // A failure of the whole run belongs to no single source, so it is put under the key of the
    // default files.
    update([&text](State& s) { s.errors = {{kDefaultGeoDataKey, text}}; });
  }
  update([](State& s) { s.updatingAll = false; });
}

void GeoDataController::clearFields() {
  name_.clear();
  url_.clear();
  update([](State& s) { ++s.fieldSerial; });
}

// Closing the form empties both fields and raises fieldSerial; opening it does neither. The chosen
// type survives both, and an old form error is dropped either way.
void GeoDataController::toggleAdd() {
  if (state().formBusy) return;
  const bool closingForm = state().adding;
  if (closingForm) {
    name_.clear();
    url_.clear();
  }
  update([closingForm](State& s) {
    s.adding = !s.adding;
    s.formError.reset();
    if (closingForm) ++s.fieldSerial;
  });
}

void GeoDataController::changeType(std::optional<GeoDataType> type) {
  if (!type || state().formBusy) return;
  update([type](State& s) { s.type = *type; });
}

QCoro::Task<void> GeoDataController::add() {
  if (!isPageActive() || state().formBusy) co_return;
  // The input is gathered before the first co_await, so typing during the check cannot change what
  // is being added.
  GeoDataInput input;
  input.file = name_.toStdString();
  input.type = state().type;
  input.url = url_.toStdString();
  const QString name = name_.trimmed();
  const QString url = url_.trimmed();
  update([](State& s) {
    s.formBusy = true;
    s.formError.reset();
  });
  const CancellationSignal closing = closingSignal();
  std::exception_ptr failure;
  // Carries the reason the form stays open, whether the validator refused the input or something
  // threw. Empty means the source was added.
  std::optional<QString> refused;
  try {
    const std::pair<bool, QString> check =
        co_await guard(GeoDataValidator::validate(pageUi()->texts(), service_.database(), name, url));
    if (!check.first) {
      refused = check.second;
    } else {
      co_await guard(service_.add(input));
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (closing.isCancelled()) co_return;
  if (failure) {
    refused = failureText(failure);
  } else if (!refused) {
    clearFields();
    update([](State& s) { s.adding = false; });
    showMessage(pageUi()->texts().prototypeGeodataAdded());
  }
  // Comes last so that formBusy covers the clearing and closing of the form too. On refusal the
  // typed texts are kept.
  update([&refused](State& s) {
    if (refused) s.formError = refused;
    s.formBusy = false;
  });
}

QCoro::Task<void> GeoDataController::openFile(std::int64_t id) {
  if (!isPageActive()) co_return;
  const RoutingDataFileParams params{id};
  QCoro::Task<std::optional<std::monostate>> opened = pageUi()->push(geoDataFileRoute(), params);
  co_await guard(std::move(opened));
}

QCoro::Task<void> GeoDataController::openAdd() {
  if (!isPageActive() || state().formBusy) co_return;
  QCoro::Task<std::optional<bool>> opened = pageUi()->push(geoDataAddRoute(), std::monostate{});
  const std::optional<bool> added = co_await guard(std::move(opened));
  // The add page closes at once after its success, so its message is shown here.
  if (added.value_or(false)) showMessage(pageUi()->texts().prototypeGeodataAdded());
}

QCoro::Task<void> GeoDataController::disposePageResources() {
  dropStreams();
  co_return;
}

}  // namespace tovik
