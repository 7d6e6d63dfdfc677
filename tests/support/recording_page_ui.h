#pragma once

// The window port of a holder under test: records every call in order and answers from a
// script. An ask with no scripted answer gets the harmless one (not confirmed, no file, not
// saved, not opened, popped without a result). `holdAsks` makes every ask wait until
// `releaseAsks`, to close a holder while its dialog is open.

#include <QStringList>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/async/completion.h"
#include "l10n/lookup_app_localizations.h"
#include "pages/shared/page_ui.h"

namespace tovik::test {

class RecordingPageUi : public PageUi {
 public:
  // One call: its kind ("toast", "confirm", "pickFile", "saveFile", "openUrl", "pop", "push")
  // and what identifies it (the toast's text, the dialog's title, the file name, the address,
  // the route's segment).
  struct Call {
    QString kind;
    QString subject;
  };

  explicit RecordingPageUi(AppLocale locale = AppLocale{QStringLiteral("en"), {}, {}})
      : texts_(lookupAppLocalizations(locale)) {}

  // --- script ---
  std::deque<bool> confirmAnswers;
  std::deque<std::optional<QString>> pickAnswers;
  // true saved, false cancelled; a failure is raised instead.
  std::deque<bool> saveAnswers;
  std::optional<std::exception_ptr> saveFailure;
  std::deque<std::optional<QVariant>> pushAnswers;
  bool openAnswer = true;
  bool current = true;

  void holdAsks() { gate_ = Completion::create(); }
  void releaseAsks() {
    if (gate_) std::exchange(gate_, nullptr)->set();
  }

  // --- record ---
  std::vector<Call> calls;
  std::vector<AppConfirmationDialog> confirmations;
  std::vector<OpenFileRequest> picks;
  std::vector<SaveFileRequest> saves;
  std::vector<QUrl> opened;
  std::vector<std::optional<QVariant>> pops;
  std::vector<std::pair<QString, RouteExtra>> pushes;

  QStringList toasts() const { return subjectsOf(QStringLiteral("toast")); }
  QStringList kinds() const {
    QStringList out;
    for (const auto& call : calls) out << call.kind;
    return out;
  }
  QStringList subjectsOf(const QString& kind) const {
    QStringList out;
    for (const auto& call : calls) {
      if (call.kind == kind) out << call.subject;
    }
    return out;
  }

  // --- PageUi ---
  const AppLocalizations& texts() const override { return *texts_; }

  void toast(const QString& message) override { calls.push_back({QStringLiteral("toast"), message}); }

  QCoro::Task<bool> confirm(AppConfirmationDialog dialog) override {
    calls.push_back({QStringLiteral("confirm"), dialog.title});
    confirmations.push_back(dialog);
    co_await hold();
    const bool answer = take(confirmAnswers, false);
    co_return answer;
  }

  QCoro::Task<std::optional<QString>> pickFile(OpenFileRequest request) override {
    calls.push_back({QStringLiteral("pickFile"), request.title});
    picks.push_back(request);
    co_await hold();
    std::optional<QString> answer = take(pickAnswers, std::optional<QString>());
    co_return answer;
  }

  QCoro::Task<bool> saveFile(SaveFileRequest request) override {
    calls.push_back({QStringLiteral("saveFile"), request.suggestedName});
    saves.push_back(request);
    co_await hold();
    if (saveFailure) std::rethrow_exception(*saveFailure);
    const bool answer = take(saveAnswers, false);
    co_return answer;
  }

  QCoro::Task<bool> openUrl(QUrl url) override {
    calls.push_back({QStringLiteral("openUrl"), url.toString()});
    opened.push_back(url);
    co_await hold();
    const bool answer = openAnswer;
    co_return answer;
  }

  void pop(std::optional<QVariant> result = std::nullopt) override {
    calls.push_back({QStringLiteral("pop"), result ? result->toString() : QString()});
    pops.push_back(std::move(result));
  }

  bool isCurrent() const override { return current; }

 protected:
  QCoro::Task<std::optional<QVariant>> pushSegment(QString segment, RouteExtra extra) override {
    calls.push_back({QStringLiteral("push"), segment});
    pushes.emplace_back(segment, std::move(extra));
    co_await hold();
    std::optional<QVariant> answer = take(pushAnswers, std::optional<QVariant>());
    co_return answer;
  }

 private:
  template <typename T>
  static T take(std::deque<T>& queue, T fallback) {
    if (queue.empty()) return fallback;
    T value = std::move(queue.front());
    queue.pop_front();
    return value;
  }

  QCoro::Task<void> hold() {
    if (gate_) {
      auto gate = gate_;
      co_await gate->wait();
    }
  }

  std::unique_ptr<AppLocalizations> texts_;
  std::shared_ptr<Completion> gate_;
};

}  // namespace tovik::test
