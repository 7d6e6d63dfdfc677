#pragma once

// A router's view alone in a shown 600 by 800 window, for the router's own tests.

#include <gtest/gtest.h>

#include <QVBoxLayout>
#include <QWidget>
#include <memory>

#include "pages/main/app_router.h"

namespace tovik::test {

class RouterWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    router = std::make_unique<AppRouter>();
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(router->view());
    window.resize(600, 800);
    window.show();
  }

  QWidget window;
  std::unique_ptr<AppRouter> router;
};

}  // namespace tovik::test
