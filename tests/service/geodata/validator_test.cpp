// The form check for a new custom source: the first broken rule, as a catalogue message.

#include <gtest/gtest.h>

#include "geodata_fixture.h"
#include "l10n/lookup_app_localizations.h"
#include "service/advanced/xray/geodata/geo_data_validator.h"

namespace tovik::test {
namespace {

// Checks which message the form shows when a name and an address break one or more rules, and that
// accepted input gives an empty message. The test adds two rows first, then passes each pair to
// GeoDataValidator::validate with the English texts and the database, which supplies the names
// already taken.
class ValidatorTest : public GeoDataFixture {};

TEST_F(ValidatorTest, MessagesInOrder) {
  const auto english = lookupAppLocalizations(AppLocale{QStringLiteral("en"), {}, {}});
  addRow("Mine");
  addRow("geoip", true, -1, "ip");
  // Only truly empty text counts as missing: blanks get the "invalid" or "Enter a file name."
  // message. Taken names are compared without case or suffix, so "mine.DAT" meets "Mine". "geoip"
  // fails as a reserved name before its existing row matters.
  const struct {
    QString name;
    QString url;
    QString message;  // empty: accepted
  } cases[] = {
      {"", "", "name required"},
      {"x", "", "URL required"},
      {"x", "   ", "URL is invalid"},
      {"", "   ", "name required"},
      {"x", "http://example.test/x.dat", "URL is invalid"},
      {"   ", "https://example.test/x.dat", "Enter a file name."},
      {"geoip", "https://example.test/x.dat", "Enter a file name."},
      {"con.dat", "https://example.test/x.dat", "Enter a file name."},
      {"mine.DAT", "https://example.test/x.dat", "name has existed"},
      {" other ", " https://example.test/x.dat ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((c.name + " | " + c.url).toStdString());
    const auto [accepted, message] = run(GeoDataValidator::validate(*english, *database_, c.name, c.url));
    EXPECT_EQ(accepted, c.message.isEmpty());
    EXPECT_EQ(message, c.message);
  }
}

}  // namespace
}  // namespace tovik::test
