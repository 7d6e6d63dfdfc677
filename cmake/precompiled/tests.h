// The components' common headers, GoogleTest and the Qt widget and test headers that most test
// programs read (every test program links them through the test support library), parsed once
// for all test programs (see cmake/TovikComponents.cmake).
#include "components.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
