// File-name, address and index rules of routing-data sources.

#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "service/advanced/xray/geodata/rules/flat_file_name.h"
#include "service/advanced/xray/geodata/rules/geo_data_index.h"
#include "service/advanced/xray/geodata/rules/geo_data_input.h"

namespace tovik {
namespace {

// Pins the text rules for routing-data sources as tables of inputs and expected results: file
// names and how they are normalised, web addresses, names allowed as flat files, and index
// documents. canonicalOrError folds a FormatError into its return value as "! " plus the message,
// so accepted and refused names fit in one table column, while another exception type still
// escapes and fails the test. The rules are called directly, with no row, file or server set up
// first.
std::string canonicalOrError(const std::string& text) {
  try {
    return GeoDataInput::canonicalFileName(text);
  } catch (const FormatError& error) {
    return std::string("! ") + error.what();
  }
}

// Surrounding blanks go, the last .dat suffix is lower-cased or added, and the stem keeps its
// case: "  Foo.DAT  " gives "Foo.dat". A blank left before the suffix is refused, as in "foo
// .dat". Device names are judged by the part before the first dot, so "con.foo.dat" fails while
// "lpt10.dat" passes. The limit counts the suffix: 251 + 4 = 255 characters pass, 252 + 4 = 256 do
// not.
TEST(GeoDataInputTest, CanonicalFileNames) {
  const std::string bad = "! Invalid custom Geodata filename";
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"  Foo.DAT  ", "Foo.dat"},
      {"foo", "foo.dat"},
      {"foo.dat.dat", "foo.dat.dat"},
      {"console.dat", "console.dat"},
      {"lpt10.dat", "lpt10.dat"},
      {"my list", "my list.dat"},
      {"", bad},
      {"   ", bad},
      {".dat", bad},
      {"foo.", bad},
      {"foo .dat", bad},
      {".hidden.dat", bad},
      {"GEOIP.dat", bad},
      {"geosite", bad},
      {"lpt1.dat", bad},
      {"con.dat", bad},
      {"COM1.x.dat", bad},
      {"con.foo.dat", bad},
      {"NUL", bad},
      {"a/b.dat", bad},
      {"a\\b.dat", bad},
      {"c:foo.dat", bad},
      {"a*b", bad},
      {"a?b", bad},
      {"a\"b", bad},
      {"a<b", bad},
      {"a|b", bad},
      {std::string("a\x01") + "b", bad},
      {std::string("a\x7f") + "b", bad},
      {std::string(251, 'x'), std::string(251, 'x') + ".dat"},
      {std::string(252, 'x'), bad},
      {std::string(251, 'x') + ".DAT", std::string(251, 'x') + ".dat"},
  };
  for (const auto& c : cases) EXPECT_EQ(canonicalOrError(c.text), c.expected) << "input: " << c.text;
}

// A reference has to be in its final form already. "foo" would be completed to "foo.dat" by
// canonicalFileName, but here it throws instead of being repaired.
TEST(GeoDataInputTest, ReferenceNamesMustAlreadyBeCanonical) {
  EXPECT_EQ(GeoDataInput::referenceFileName("foo.dat"), "foo.dat");
  for (const std::string text : {"foo.DAT", "foo", " foo.dat", "geoip.dat", "con.dat"}) {
    EXPECT_THROW(GeoDataInput::referenceFileName(text), FormatError) << text;
  }
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  // name() is the normalised file name without its suffix: "Foo.DAT" becomes "Foo.dat", then
  // "Foo".
  EXPECT_EQ((GeoDataInput{"Foo.DAT", GeoDataType::ip, "https://a.test/x"}).name(), "Foo");
}

// The scheme matches in either case and is reported in lower case. Unlike file names, addresses
// are not trimmed, so one leading blank is enough for a refusal, and a bare "#" with nothing after
// it already counts as a fragment.
TEST(GeoDataInputTest, HttpsAddresses) {
  const struct {
    std::string text;
    bool accepted;
  } cases[] = {
      {"https://example.com/geo.dat", true},
      {"HTTPS://example.com/geo.dat", true},
      {"https://example.com:8443/x.dat?tag=1", true},
      {"http://example.com/x.dat", false},
      {"ftp://example.com/x.dat", false},
      {"https://user@example.com/x.dat", false},
      {"https://user:pw@example.com/x.dat", false},
      {"https://example.com/x.dat#part", false},
      {"https://example.com/x.dat#", false},
      {"https:///x.dat", false},
      {"https://exa mple.com/x.dat", false},
      {"https://example.com/x.dat\t", false},
      {" https://example.com/x.dat", false},
      {"", false},
      {"example.com/x.dat", false},
  };
  for (const auto& c : cases) {
    if (c.accepted) {
      EXPECT_EQ(GeoDataInput::httpsUri(c.text).scheme(), "https") << c.text;
    } else {
      try {
        GeoDataInput::httpsUri(c.text);
        // Reached only when the call returns without throwing. It records the failure without
        // ending the test, so the remaining rows still run.
        ADD_FAILURE() << "accepted: " << c.text;
      } catch (const FormatError& error) {
        EXPECT_STREQ(error.what(), "An HTTPS Geodata URL is required");
      }
    }
  }
}

// This rule is looser than the one for custom sources: other suffixes and a leading dot pass. It
// refuses what could leave the directory or name no file, such as separators, a colon, "..",
// control characters and a null string.
TEST(FlatFileNameTest, OnlyPlainNamesPass) {
  for (const QString& name : {QStringLiteral("a.dat"), QStringLiteral("timestamp.txt"), QStringLiteral("x y.json"),
                              QStringLiteral(".hidden")}) {
    EXPECT_NO_THROW(checkFlatFileName(name)) << name.toStdString();
  }
  for (const QString& name :
       {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b"), QStringLiteral("a\\b"),
        QStringLiteral("c:x"), QStringLiteral("a\nb"), QStringLiteral("a\x7f"), QStringLiteral("/abs")}) {
    try {
      checkFlatFileName(name);
      ADD_FAILURE() << "accepted: " << name.toStdString();
    } catch (const FormatError& error) {
      EXPECT_STREQ(error.what(), "Invalid routing data filename");
    }
  }
}

// The two totals must be numbers of at least 1, while a single code may have 0 rules. The totals
// are not compared with the sum over the codes: the first row passes with 0 rules in its only code
// and a total of 5.
TEST(GeoDataIndexTest, ValidationTable) {
  const struct {
    const char* json;
    bool valid;
  } cases[] = {
      {R"({"codes":[{"code":"cn","ruleCount":0}],"categoryCount":1,"ruleCount":5})", true},
      {R"({"codes":[{"code":"cn","ruleCount":5.9}],"categoryCount":1.2,"ruleCount":5.9})", true},
      {R"({"codes":[{"code":"cn","ruleCount":0}],"categoryCount":0,"ruleCount":5})", false},
      {R"({"codes":[],"categoryCount":1,"ruleCount":5})", false},
      {R"({"codes":[{"code":"","ruleCount":1}],"categoryCount":1,"ruleCount":5})", false},
      {R"({"codes":[{"code":"cn"}],"categoryCount":1,"ruleCount":5})", false},
      {R"({"codes":[{"code":"cn","ruleCount":-1}],"categoryCount":1,"ruleCount":5})", false},
      {R"({"codes":[{"code":"cn","ruleCount":1}],"categoryCount":1,"ruleCount":0})", false},
      {R"({"codes":[{"code":"cn","ruleCount":1}],"categoryCount":1})", false},
      {R"({"codes":[{"code":"cn","ruleCount":1}],"ruleCount":1})", false},
      {R"({"codes":[{"code":"cn","ruleCount":1}],"categoryCount":"1","ruleCount":1})", false},
      {R"({"codes":[{"code":1,"ruleCount":1}],"categoryCount":1,"ruleCount":1})", false},
      {R"({"codes":["cn"],"categoryCount":1,"ruleCount":1})", false},
      {R"({"codes":{},"categoryCount":1,"ruleCount":1})", false},
      {R"([])", false},
      {R"("text")", false},
  };
  for (const auto& c : cases) {
    const Json document = Json::parse(c.json);
    if (c.valid) {
      EXPECT_NO_THROW(validateGeoDataIndex(document)) << c.json;
    } else {
      try {
        validateGeoDataIndex(document);
        ADD_FAILURE() << "accepted: " << c.json;
      } catch (const FormatError& error) {
        EXPECT_STREQ(error.what(), "Invalid Geodata index") << c.json;
      }
    }
  }
  // Row 1 is the one with fractions, so this index must follow it if the table is reordered.
  // Fractions are cut, not rounded: 5.9 becomes 5 and 1.2 becomes 1.
  const XrayGeoList truncated = validateGeoDataIndex(Json::parse(cases[1].json));
  EXPECT_EQ(truncated.ruleCount, 5);
  EXPECT_EQ(truncated.categoryCount, 1);
}

}  // namespace
}  // namespace tovik
