// Headers that nearly every component source reads, parsed once for all of them (see
// cmake/TovikComponents.cmake). Only the standard library, Qt Core, QCoro, nlohmann-json and the
// error kernel: everything here is visible to every source, so a heavier or more specific header
// would hide a missing include.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <QCoroTask>
#include <nlohmann/json.hpp>

#include "core/errors/errors.h"
#include "core/tools/json.h"
