#pragma once

// The direct regions picker's state holder: the regions the installed routing data supports,
// the one chosen region and the search over code, local name and English name.

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "l10n/app_localizations.h"
#include "pages/shared/page_cubit.h"

namespace tovik {

struct DirectRegionsState {
  QStringList codes;     // ascending
  QStringList selected;  // at most one code
  QString query;
  bool busy = true;
  bool failed = false;

  bool operator==(const DirectRegionsState&) const = default;
};

class DirectRegionsController : public PageCubit<DirectRegionsState> {
  Q_OBJECT

 public:
  // The codes of the regions the installed routing data can match.
  using RegionCodes = std::function<QCoro::Task<QStringList>()>;

  // initialSelection: only its first code counts.
  DirectRegionsController(QStringList initialSelection, RegionCodes regionCodes, PageUi& ui);
  ~DirectRegionsController() override;

  QCoro::Task<void> load();
  void search(const QString& text);
  void select(const QString& code);
  void clear();
  void save();

  QStringList visibleCodes() const;
  QString localName(const QString& code) const;
  QString englishName(const QString& code) const;
  // "Germany · DE", or the code alone for a region without a name.
  QString detail(const QString& code) const;

 private:
  RegionCodes regionCodes_;
  std::unique_ptr<AppLocalizations> english_;
};

// The rule of the search: the codes whose "code local English" text contains the trimmed query,
// compared in lower case, in their order.
QStringList matchingRegionCodes(const QStringList& codes, const QString& query,
                                const std::function<QString(const QString&)>& localName,
                                const std::function<QString(const QString&)>& englishName);

}  // namespace tovik
