#pragma once

// The interface language in force for the window: the catalogue that pages take their texts
// from and the direction they are laid out in. The root view sets it; pages relabel on
// `changed`.

#include <QObject>
#include <memory>

#include "l10n/app_localizations.h"

namespace tovik {

class AppLanguage : public QObject {
  Q_OBJECT

 public:
  static AppLanguage& instance();

  const AppLocalizations& l10n() const;
  Qt::LayoutDirection direction() const { return direction_; }

  // Makes `localizations` current (for the kit's own texts too) and tells the pages.
  void set(std::unique_ptr<AppLocalizations> localizations, Qt::LayoutDirection direction);

 signals:
  void changed();

 private:
  using QObject::QObject;
  Qt::LayoutDirection direction_ = Qt::LeftToRight;
};

}  // namespace tovik
