/*
 * Converts between page destinations, their names, their path segments and the four branches. One
 * macro list in the header generates the enum and both tables here, so a value's number is also
 * its index in them. Segments are derived from the names on demand rather than stored, and branch
 * paths are built from the segments, so renaming an entry changes its path too.
 */
#include "pages/routes/app_page_destination.h"

#include <array>

namespace tovik {

namespace {

constexpr std::array kDestinations = {
#define TOVIK_DESTINATION_ENTRY(name) AppPageDestination::name,
    TOVIK_PAGE_DESTINATIONS(TOVIK_DESTINATION_ENTRY)
#undef TOVIK_DESTINATION_ENTRY
};

// Must expand the same list in the same order as the enum, since lookups index it by the value
// without a range check.
constexpr std::array kDestinationNames = {
#define TOVIK_DESTINATION_NAME(name) #name,
    TOVIK_PAGE_DESTINATIONS(TOVIK_DESTINATION_NAME)
#undef TOVIK_DESTINATION_NAME
};

constexpr std::array kPrimaries = {AppPrimaryDestination::connect, AppPrimaryDestination::servers,
                                   AppPrimaryDestination::advanced, AppPrimaryDestination::settings};

// Each capital gets its own hyphen: "localApi" gives "local-api". A capital at the start would
// produce a leading hyphen, so names must begin in lower case.
QString kebab(const char* name) {
  QString out;
  for (const char* p = name; *p; ++p) {
    const QChar c = QLatin1Char(*p);
    if (c.isUpper()) {
      out += QLatin1Char('-');
      out += c.toLower();
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::span<const AppPageDestination> allPageDestinations() { return kDestinations; }

QString pageDestinationName(AppPageDestination destination) {
  return QString::fromLatin1(kDestinationNames[static_cast<std::size_t>(destination)]);
}

QString pageDestinationSegment(AppPageDestination destination) {
  return kebab(kDestinationNames[static_cast<std::size_t>(destination)]);
}

// Compares exactly, including case, so "localApi" finds nothing while "local-api" does.
std::optional<AppPageDestination> pageDestinationFromSegment(const QString& segment) {
  for (const auto destination : kDestinations) {
    if (pageDestinationSegment(destination) == segment) return destination;
  }
  return std::nullopt;
}

std::span<const AppPrimaryDestination> allPrimaryDestinations() { return kPrimaries; }

AppPageDestination primaryRootDestination(AppPrimaryDestination primary) {
  switch (primary) {
    case AppPrimaryDestination::connect: return AppPageDestination::connect;
    case AppPrimaryDestination::servers: return AppPageDestination::servers;
    case AppPrimaryDestination::advanced: return AppPageDestination::advanced;
    case AppPrimaryDestination::settings: return AppPageDestination::settings;
  }
  return AppPageDestination::connect;
}

QString primaryRootPath(AppPrimaryDestination primary) {
  return QLatin1Char('/') + pageDestinationSegment(primaryRootDestination(primary));
}

QString primaryDestinationName(AppPrimaryDestination primary) {
  return pageDestinationName(primaryRootDestination(primary));
}

AppPrimaryDestination primaryDestinationFromPath(const QString& path) {
  for (const auto primary : kPrimaries) {
    const QString root = primaryRootPath(primary);
    // The added slash keeps the match to whole segments: "/settings/theme" belongs to settings,
    // but "/settingsx" does not and falls through to connect.
    if (path == root || path.startsWith(root + QLatin1Char('/'))) return primary;
  }
  return AppPrimaryDestination::connect;
}

}  // namespace tovik
