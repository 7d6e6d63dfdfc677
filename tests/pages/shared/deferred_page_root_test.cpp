// A branch root makes its page the first time it is shown; a page that cannot be made yet (the
// services are not up) is tried again on the next show, and a made page is never made twice.

#include <gtest/gtest.h>

#include <QLabel>
#include <stdexcept>

#include "pages/shared/deferred_page_root.h"
#include "support/settle.h"

namespace tovik {
namespace {

TEST(DeferredPageRoot, MakesThePageOnFirstShowAndRetriesAfterAFailure) {
  int calls = 0;
  DeferredPageRoot root(QStringLiteral("test-root"), [&calls](QWidget* parent) -> QWidget* {
    if (++calls == 1) throw std::runtime_error("database not open");
    return new QLabel(QStringLiteral("page"), parent);
  });
  EXPECT_EQ(calls, 0);  // nothing is made before the root is shown
  EXPECT_EQ(root.page(), nullptr);

  root.show();
  test::settle();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(root.page(), nullptr);

  root.hide();
  root.show();
  test::settle();
  EXPECT_EQ(calls, 2);
  ASSERT_NE(root.page(), nullptr);
  EXPECT_EQ(root.page()->parentWidget(), &root);

  root.hide();
  root.show();
  test::settle();
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace tovik
