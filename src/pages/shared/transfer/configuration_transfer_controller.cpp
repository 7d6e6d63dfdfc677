/*
 * Moves a whole configuration into and out of an editor, reaching the editor and the screen
 * through callbacks. Import and export share the state's busy flag: each returns at once while it
 * is set and clears it in its last update. An import leaves its draft in importDraft_, and the
 * draft's inputs become the state's assets, which later exports and shares pass to the service.
 * The draft is disposed when a newer import replaces it, when completeImport is called or when the
 * page goes. Import and export check a QPointer to the controller after they resume, since it may
 * be gone by then.
 */
#include "pages/shared/transfer/configuration_transfer_controller.h"

#include <QPointer>

#include "core/errors/app_failure.h"
#include "core/tools/json_document/json_document.h"
#include "service/settings/app_localizations_no_context.h"
#include "service/shared/failure/app_failure_message.h"

namespace tovik {

ConfigurationTransferController::ConfigurationTransferController(ConfigurationKind kind, ApplyDraft applyDraft,
                                                                 std::function<QString()> readName,
                                                                 std::function<QString()> readText,
                                                                 ConfigurationTransferService& service,
                                                                 ConfigurationTransferUi ui, QObject* parent)
    : PageCubit(ConfigurationTransferState{}, parent),
      kind_(kind),
      applyDraft_(std::move(applyDraft)),
      readName_(std::move(readName)),
      readText_(std::move(readText)),
      ui_(std::move(ui)),
      service_(service) {
  using Text = QCoro::Task<std::optional<QString>>;
  // Calling an empty std::function throws, so each missing callback gets an answer that ends the
  // flow quietly: no text, not confirmed, not saved. With a default ui an import sets busy, reads
  // nothing and clears busy again, without a notice.
  if (!ui_.readClipboard) ui_.readClipboard = []() -> Text { co_return std::nullopt; };
  if (!ui_.pickTextFile) ui_.pickTextFile = []() -> Text { co_return std::nullopt; };
  if (!ui_.confirm) ui_.confirm = [](QString, QString, QString) -> QCoro::Task<bool> { co_return false; };
  if (!ui_.saveFile) ui_.saveFile = [](QByteArray, QString) -> QCoro::Task<bool> { co_return false; };
  if (!ui_.texts) {
    ownTexts_ = appLocalizationsNoContext();
    // The lambda holds its own shared pointer, so the reference it returns stays valid for as long
    // as the lambda exists.
    ui_.texts = [texts = ownTexts_]() -> const AppLocalizations& { return *texts; };
  }
}

// Works on a copy, so the current state stays untouched until change returns and fields set
// together are emitted together.
void ConfigurationTransferController::update(const std::function<void(ConfigurationTransferState&)>& change) {
  ConfigurationTransferState next = state();
  change(next);
  emitState(std::move(next));
}

QString ConfigurationTransferController::exportFileName(const QString& name) {
  QString out;
  // Trimming comes first, so only inner control characters turn into "_": " a/b: c " gives "a_b_
  // c.json". Different names can meet in one file name, as "a/b" and "a:b" both give "a_b.json".
  for (const QChar c : name.trimmed()) {
    const bool forbidden = c.unicode() < 0x20 || QStringLiteral("\\/:*?\"<>|").contains(c);
    out += forbidden ? QLatin1Char('_') : c;
  }
  if (out.isEmpty()) out = QStringLiteral("xray");
  return out + QStringLiteral(".json");
}

QCoro::Task<void> ConfigurationTransferController::import(bool fromClipboard) {
  // No co_await lies between this check and setting busy, so a second click cannot slip in
  // between.
  if (state().busy) co_return;
  QPointer<ConfigurationTransferController> self(this);
  update([&](auto& s) {
    s.busy = true;
    s.action = fromClipboard ? ConfigurationTransferAction::clipboard : ConfigurationTransferAction::file;
    s.notice.reset();
    s.failed = false;
  });
  // These live outside the try block because the handler and the cleanup after it need them:
  // parsing and text shape the message, prepared and installed decide who disposes the draft.
  std::shared_ptr<ConfigurationImportDraft> prepared;
  bool installed = false;
  std::optional<QString> text;
  bool parsing = false;
  try {
    text = fromClipboard ? co_await ui_.readClipboard() : co_await ui_.pickTextFile();
    if (self && isPageActive() && text && !text->isEmpty()) {
      // Stays true only if read() throws, which lets the handler tell a malformed document from a
      // later failure.
      parsing = true;
      ConfigurationContent content = ConfigurationTransferService::read(text->toStdString(), kind_);
      parsing = false;
      const bool hasContent = hasContent_ ? hasContent_() : !readText_().trimmed().isEmpty();
      bool go = true;
      if (hasContent) {
        const QString title =
            routingKind() ? texts().prototypeReplaceCustomRoute() : texts().prototypeReplaceEditorJson();
        const QString label = fromClipboard ? texts().prototypeReadClipboard() : texts().prototypeImportFile();
        go = co_await ui_.confirm(title, QString(), label);
      }
      if (go && self && isPageActive()) {
        // The snapshot is taken after the confirmation, so edits made while the question was open
        // are not a conflict; only those made during prepare() are.
        const QString noteText = readText_();
        const QString noteName = readName_();
        prepared = co_await service_.prepare(std::move(content));
        if (self && isPageActive()) {
          // Edits made while the routing data was prepared are never overwritten.
          if (readText_() != noteText || readName_() != noteName) {
            throw AppFailure(FailureCategory::conflict, "configurationChanged");
          }
          // The editor takes the draft before importDraft_ changes. If applyDraft_ throws, the
          // earlier draft stays pending and the new one is disposed below.
          applyDraft_(*prepared);
          auto previous = std::exchange(importDraft_, prepared);
          // Set before the earlier draft is disposed, so that a failure in that disposal does not
          // also dispose the draft now in use.
          installed = true;
          if (previous) co_await previous->dispose();
          if (self) {
            const QString notice =
                routingKind() ? texts().prototypeCustomImportedIntoEditor() : texts().prototypeJsonImportedIntoEditor();
            update([&](auto& s) { s.notice = notice; });
          }
        }
      }
    }
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (self) {
      QString message = appFailureMessage(texts(), error, texts().buttonAddFailed());
      // Only text that begins like a JSON object gets a position; other text keeps the general
      // message.
      if (parsing && text && text->trimmed().startsWith(QLatin1Char('{'))) {
        const JsonDocument document(*text);
        const auto& syntax = document.syntaxError();
        if (syntax && syntax->offset()) {
          // The editor's reading of the text says where: the lines below say only what.
          const JsonSourcePosition at = document.positionAt(static_cast<qsizetype>(*syntax->offset()));
          message = texts().jsonEditorErrorLocation(at.line + 1, at.column + 1) + QLatin1Char('\n') +
                    texts().buttonAddFailed() + QLatin1Char('\n') + texts().validationJsonInvalid();
        }
      }
      update([&](auto& s) {
        s.notice = message;
        s.failed = true;
      });
    }
  }
  // Reached with a draft that the editor did not take: the page went inactive, the text or name
  // changed, or applyDraft_ threw. It stands here because C++ forbids co_await inside a catch
  // block.
  if (prepared && !installed) co_await prepared->dispose();
  if (!self) co_return;
  if (!isPageActive() && importDraft_) {
    // The member is emptied before the await, so nothing else can find this draft and dispose it a
    // second time.
    auto pending = std::exchange(importDraft_, nullptr);
    co_await pending->dispose();
    if (!self) co_return;
  }
  // Runs after success, cancellation and failure alike and leaves the notice standing. After a
  // failed import the assets still come from the earlier draft, if one is pending.
  update([&](auto& s) {
    s.busy = false;
    s.action.reset();
    s.assets = importDraft_ ? importDraft_->content().inputs : std::vector<GeoDataInput>{};
  });
}

QCoro::Task<void> ConfigurationTransferController::exportJson() {
  if (state().busy) co_return;
  QPointer<ConfigurationTransferController> self(this);
  update([](auto& s) {
    s.busy = true;
    s.action = ConfigurationTransferAction::exportFile;
    s.notice.reset();
    s.failed = false;
  });
  try {
    const QString warning =
        routingKind() ? texts().prototypeCustomShareWarning() : texts().prototypeRawJsonShareWarning();
    const bool go = co_await ui_.confirm(texts().prototypeExportJson(), warning, texts().prototypeExportJson());
    if (go && self && isPageActive()) {
      // The name is kept from before the service call, so the suggested file name matches the
      // exported document even if the editor is renamed meanwhile.
      const QString name = readName_();
      // The service reads routing-data rows between its steps; it is the application's and stays
      // while the page goes.
      ConfigurationTransferService* service = &service_;
      const std::string exported =
          co_await service->exportJson(state().assets, kind_, name.toStdString(), readText_().toStdString());
      if (self && isPageActive()) {
        const bool saved = co_await ui_.saveFile(QByteArray::fromStdString(exported), exportFileName(name));
        // A cancelled save ends without a notice, since the first update already cleared the old
        // one.
        if (saved && self) {
          const QString notice =
              routingKind() ? texts().prototypeCustomJsonExported() : texts().prototypeOriginalJsonExported();
          update([&](auto& s) { s.notice = notice; });
        }
      }
    }
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    if (self) {
      const QString message = appFailureMessage(
          texts(), error, texts().actionResult(texts().prototypeExportJson(), texts().resultFailed()));
      update([&](auto& s) {
        s.notice = message;
        s.failed = true;
      });
    }
  }
  if (!self) co_return;
  if (!isPageActive() && importDraft_) {
    auto pending = std::exchange(importDraft_, nullptr);
    co_await pending->dispose();
    if (!self) co_return;
  }
  update([](auto& s) {
    s.busy = false;
    s.action.reset();
  });
}

// Neither checks nor sets busy and catches nothing, so a failure reaches the awaiting caller.
// After the co_await it uses only its locals, which is what lets it finish without the controller.
QCoro::Task<std::pair<QString, QString>> ConfigurationTransferController::prepareShareText() {
  const QString name = readName_();
  // The share may outlive the page; the service is the application's and stays until its reads end.
  ConfigurationTransferService* service = &service_;
  const std::string exported =
      co_await service->exportJson(state().assets, kind_, name.toStdString(), readText_().toStdString());
  std::pair<QString, QString> share{name, QString::fromStdString(exported)};
  co_return share;
}

QCoro::Task<void> ConfigurationTransferController::completeImport() {
  QPointer<ConfigurationTransferController> self(this);
  // Once the draft is gone the assets must go too, or the next export would still pass the
  // finished import's inputs to the service.
  if (auto pending = std::exchange(importDraft_, nullptr)) co_await pending->dispose();
  if (!self) co_return;
  update([](auto& s) {
    s.assets.clear();
    s.notice.reset();
    s.failed = false;
  });
}

QCoro::Task<void> ConfigurationTransferController::disposePageResources() {
  // A running operation finds the controller inactive and disposes the draft when it ends.
  if (state().busy) co_return;
  if (auto pending = std::exchange(importDraft_, nullptr)) co_await pending->dispose();
}

}  // namespace tovik
