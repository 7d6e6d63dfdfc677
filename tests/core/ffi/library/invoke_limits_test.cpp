// The 16 MiB limit of the envelope, counted as UTF-8 bytes of UTF-16 and of UTF-8 texts.

#include <functional>

#include <gtest/gtest.h>

#include <QString>

#include "core/errors/errors.h"
#include "core/ffi/library/libxray_invoke_limits.h"

namespace tovik {
namespace {

constexpr qsizetype kLimit = LibXrayInvokeLimits::maxJsonBytes;

QString repeated(char16_t unit, qsizetype count) { return QString(count, QChar(unit)); }

// Texts are made one at a time: each is tens of megabytes.
struct Utf16Case {
  const char* name;
  std::function<QString()> text;
  bool tooLarge;
};

TEST(LibXrayInvokeLimits, CountsUtf16TextAsItsUtf8Bytes) {
  // 5,592,404 three-byte units leave exactly four bytes, and as 5,592,406 units the texts
  // below are long enough to be counted rather than passed at once.
  const qsizetype threeByteUnits = kLimit / 3 - 1;
  const QString pair = QString::fromUtf16(u"\U0001F600");  // two units, four bytes
  const std::vector<Utf16Case> cases = {
      {"6,000,000 two-byte units fit", [] { return repeated(u'\u00E9', 6'000'000); }, false},
      {"6,000,000 three-byte units do not", [] { return repeated(u'\u4E2D', 6'000'000); }, true},
      {"one ASCII unit over the limit, without counting", [] { return repeated(u'a', kLimit + 1); }, true},
      {"exactly the limit in ASCII", [] { return repeated(u'a', kLimit); }, false},
      {"a third of the limit in three-byte units passes at once", [] { return repeated(u'\u4E2D', kLimit / 3); },
       false},
      {"a surrogate pair counts four", [&] { return repeated(u'\u4E2D', threeByteUnits) + pair; }, false},
      {"a surrogate pair and one byte more", [&] { return repeated(u'\u4E2D', threeByteUnits) + pair + u'a'; }, true},
      {"unpaired surrogates count three each",
       [&] { return repeated(u'\u4E2D', threeByteUnits) + QChar(u'\xDC00') + QChar(u'a'); }, false},
      {"unpaired high surrogates one byte over", [] { return repeated(u'\xD800', kLimit / 3) + QStringLiteral("ab"); },
       true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LibXrayInvokeLimits::exceedsMaxJsonBytes(QStringView(c.text())), c.tooLarge) << c.name;
  }
}

TEST(LibXrayInvokeLimits, RefusesWithTheLabelledMessage) {
  const std::string atLimit(kLimit, 'a');
  EXPECT_NO_THROW(LibXrayInvokeLimits::validate(atLimit, "request"));
  EXPECT_NO_THROW(LibXrayInvokeLimits::validate(QStringView(repeated(u'a', kLimit)), "response"));
  for (const char* label : {"request", "response"}) {
    try {
      LibXrayInvokeLimits::validate(atLimit + "a", label);
      ADD_FAILURE() << "not refused";
    } catch (const FormatError& e) {
      EXPECT_EQ(e.message(), "libXray invoke " + std::string(label) + " exceeds the 16 MiB size limit");
    }
  }
  EXPECT_THROW(LibXrayInvokeLimits::validate(QStringView(repeated(u'\u4E2D', 6'000'000)), "request"), FormatError);
}

}  // namespace
}  // namespace tovik
