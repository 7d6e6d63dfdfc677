#include "pages/shared/page_host.h"

namespace tovik {

void releasePageHolder(std::unique_ptr<PageCubitBase> holder, std::unique_ptr<PageUi> ui) {
  const QString operation = QStringLiteral("Closing ") + QString::fromLatin1(holder->metaObject()->className());
  // Bound to nothing: the page is already going. The callable keeps both alive until the close ends.
  launch(nullptr, operation,
         [holder = std::move(holder), ui = std::move(ui)]() -> QCoro::Task<void> { co_await holder->close(); });
}

}  // namespace tovik
