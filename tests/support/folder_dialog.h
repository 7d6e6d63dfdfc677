#pragma once

// Chooses a folder in the folder dialog a page has just opened, as a user would: waits for the
// dialog to show, goes into the folder and presses Choose.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFileDialog>

#include "support/wait_until.h"

namespace tovik::test {

inline void chooseFolderInOpenDialog(const QString& folder) {
  QFileDialog* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (QWidget* w : QApplication::allWidgets()) {
      if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
    }
    return dialog != nullptr;
  }));
  dialog->setDirectory(folder);
  static_cast<QDialog*>(dialog)->accept();
}

}  // namespace tovik::test
