#pragma once

// The privacy page's state holder: opens the full privacy policy in the system's browser, one
// request at a time, and remembers whether the last request failed.

#include <QCoroTask>

#include "pages/shared/page_cubit.h"

namespace tovik {

struct SetupPrivacyState {
  bool busy = false;
  bool failed = false;
  bool operator==(const SetupPrivacyState&) const = default;
};

class SetupPrivacyController : public PageCubit<SetupPrivacyState> {
  Q_OBJECT

 public:
  explicit SetupPrivacyController(QObject* parent = nullptr);

  // Ignored while a request runs; a failure to open (reported or thrown) sets `failed`.
  QCoro::Task<void> openPolicy();
};

}  // namespace tovik
