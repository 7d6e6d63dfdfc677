/*
 * Loads the supported region codes, narrows them by a search text and holds at most one selected
 * code until the picker closes. A load has to succeed before select or save has any effect: select
 * accepts loaded codes only, and save does nothing while busy or failed. visibleCodes works out
 * the filtered list from the current state on each call, so there is no second list to keep in
 * step.
 */
#include "pages/connect/routing/direct_regions/direct_regions_controller.h"

#include "core/async/cancellation_signal.h"
#include "core/async/launch.h"
#include "l10n/lookup_app_localizations.h"

namespace tovik {

QStringList matchingRegionCodes(const QStringList& codes, const QString& query,
                                const std::function<QString(const QString&)>& localName,
                                const std::function<QString(const QString&)>& englishName) {
  const QString wanted = query.trimmed().toLower();
  if (wanted.isEmpty()) return codes;
  QStringList kept;
  for (const QString& code : codes) {
    // Code and both names form one text, so " GER " becomes "ger" and finds "de deutschland
    // germany" whatever the display language.
    const QString text = (code + QLatin1Char(' ') + localName(code) + QLatin1Char(' ') + englishName(code)).toLower();
    if (text.contains(wanted)) kept << code;
  }
  return kept;
}

DirectRegionsController::DirectRegionsController(QStringList initialSelection, RegionCodes regionCodes, PageUi& ui)
    : PageCubit(DirectRegionsState{}, ui),
      regionCodes_(std::move(regionCodes)),
      english_(lookupAppLocalizations(AppLocale{QStringLiteral("en"), {}, {}})) {
  // The initial code cannot be checked yet; load drops it if the supported codes turn out not to
  // contain it.
  update([&](DirectRegionsState& s) {
    if (!initialSelection.isEmpty()) s.selected = {initialSelection.front()};
  });
}

DirectRegionsController::~DirectRegionsController() = default;

QCoro::Task<void> DirectRegionsController::load() {
  update([](DirectRegionsState& s) {
    s.busy = true;
    s.failed = false;
  });
  try {
    const QStringList codes = co_await guard(regionCodes_());
    update([&](DirectRegionsState& s) {
      s.codes = codes;
      QStringList kept;
      for (const QString& code : s.selected) {
        if (codes.contains(code)) kept << code;
      }
      s.selected = kept;
    });
  } catch (const CancelledError&) {
    // Caught ahead of the general handler so that a cancelled load is neither logged nor shown as
    // a failure; the state is left as it is.
    co_return;
  } catch (...) {
    logUnexpectedFailure(QStringLiteral("Read the supported regions"));
    // Codes and selection stay untouched, so a retry can still check the initial choice.
    update([](DirectRegionsState& s) { s.failed = true; });
  }
  update([](DirectRegionsState& s) { s.busy = false; });
}

void DirectRegionsController::search(const QString& text) {
  update([&](DirectRegionsState& s) { s.query = text; });
}

void DirectRegionsController::select(const QString& code) {
  if (!state().codes.contains(code)) return;
  update([&](DirectRegionsState& s) { s.selected = {code}; });
}

void DirectRegionsController::clear() {
  update([](DirectRegionsState& s) { s.selected.clear(); });
}

void DirectRegionsController::save() {
  if (state().busy || state().failed) return;
  // An empty list is still an answer, distinct from closing without a result.
  pageUi()->pop(QVariant(state().selected));
}

QStringList DirectRegionsController::visibleCodes() const {
  return matchingRegionCodes(
      state().codes, state().query, [this](const QString& code) { return localName(code); },
      [this](const QString& code) { return englishName(code); });
}

QString DirectRegionsController::localName(const QString& code) const {
  return pageUi()->texts().countryRegionName(code);
}

QString DirectRegionsController::englishName(const QString& code) const { return english_->countryRegionName(code); }

QString DirectRegionsController::detail(const QString& code) const {
  const QString english = englishName(code);
  if (english == code) return code;
  return english + QStringLiteral(" \u00b7 ") + code;
}

}  // namespace tovik
