// The components' common headers and GoogleTest, parsed once for all test programs (see
// cmake/TovikComponents.cmake).
#include "components.h"

#include <QCoreApplication>

#include <gtest/gtest.h>
