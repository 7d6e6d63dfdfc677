// Subscription records: the validator, address normalisation, the subscription link, the ids a
// connection protects and the user messages of every outcome.
#include <gtest/gtest.h>

#include "core/async/cancellation_signal.h"
#include "core/errors/app_failure.h"
#include "core/errors/errors.h"
#include "l10n/app_localizations.h"
#include "service/servers/subscription/subscription_messages.h"
#include "service/servers/subscription/subscription_validator.h"

namespace tovik {
namespace {

using R = SubscriptionUpdateResult;

// The name stays unset, and addresses with valid keys still pass the validator, so a missing name
// is not one of its failures. A key that is not given and a key of blanks are kept apart here,
// since both forms have to be tested.
SubscriptionInput input(const QString& url, std::optional<QString> secret = std::nullopt,
                        std::optional<QString> publicKey = std::nullopt) {
  SubscriptionInput made;
  made.url = url;
  made.ageSecretKey = std::move(secret);
  made.agePublicKey = std::move(publicKey);
  return made;
}

TEST(SubscriptionValidator, ReportsTheFirstFailingRule) {
  struct Case {
    SubscriptionInput input;
    // Empty when the input passes every rule.
    std::optional<R> expected;
  };
  // The refused addresses differ in one respect each: the scheme, user details, port 0, or an
  // empty host. A key of blanks counts as missing, so beside a real key it makes the pair
  // incomplete, while two blank keys are the same as none and pass.
  const std::vector<Case> cases = {
      {input(""), R::urlRequired},
      // The address comes first: an empty one with half a key pair is still urlRequired.
      {input("", QStringLiteral("AGE-SECRET-KEY-1X")), R::urlRequired},
      {input("http://example.com/sub"), R::urlInvalid},
      {input("https://user:pw@example.com/sub"), R::urlInvalid},
      {input("https://example.com:0/sub"), R::urlInvalid},
      {input("https:///nohost"), R::urlInvalid},
      {input("not a url at all"), R::urlInvalid},
      {input("https://example.com/sub", QStringLiteral("AGE-SECRET-KEY-1X"), QStringLiteral("   ")),
       R::incompleteAgeKeys},
      {input("https://example.com/sub", std::nullopt, QStringLiteral("age1pub")), R::incompleteAgeKeys},
      {input("https://example.com/sub", QStringLiteral(" "), QStringLiteral(" ")), std::nullopt},
      {input("https://example.com:8443/sub?token=1", QStringLiteral("AGE-SECRET-KEY-1X"), QStringLiteral("age1pub")),
       std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SubscriptionValidator::validate(c.input), c.expected) << c.input.url.toStdString();
  }
}

TEST(SubscriptionInput, NormalisesItsAgeKeys) {
  const auto both = input("https://e.com", QStringLiteral("  AGE-SECRET-KEY-1X "), QStringLiteral(" age1pub "));
  EXPECT_EQ(both.normalizedAgeSecretKey(), QStringLiteral("AGE-SECRET-KEY-1X"));
  // The context carries only the trimmed public key, and it exists only for a complete pair: with
  // the secret missing it is empty, as checked below.
  EXPECT_EQ(both.normalizedAgeContext(), SubscriptionAgeContext{QStringLiteral("age1pub")});
  EXPECT_FALSE(both.hasIncompleteAgeKeyPair());
  const auto half = input("https://e.com", std::nullopt, QStringLiteral("age1pub"));
  EXPECT_FALSE(half.normalizedAgeContext());
  EXPECT_TRUE(half.hasIncompleteAgeKeyPair());
  // Only the address changes; the key is copied as entered, blanks included, because trimming
  // happens when the normalised form is asked for.
  EXPECT_EQ(both.withUrl(QStringLiteral("https://f.com")).ageSecretKey, both.ageSecretKey);
}

TEST(SubscriptionUrl, DropsWhiteSpaceAndTheFragmentWhichNamesTheLink) {
  // White space goes from inside the address as well as from its ends: the blank in "ex ample" and
  // the tab between "a" and "b" both vanish, and everything from the "#" on is cut.
  EXPECT_EQ(SubscriptionUrl::normalize(QStringLiteral(" https://ex ample.com/a\tb#My Provider")),
            QStringLiteral("https://example.com/ab"));
  // The fragment is percent-decoded for the name, so "Work%20VPN" becomes "Work VPN", and the
  // blank before the "#" does not stay in the address.
  const auto link = VelmoraSubscriptionLink::fromLine(QStringLiteral("https://example.com/sub #Work%20VPN"));
  ASSERT_TRUE(link);
  EXPECT_EQ(link->url, QStringLiteral("https://example.com/sub"));
  EXPECT_EQ(link->name, QStringLiteral("Work VPN"));
  EXPECT_EQ(link->panel, SubscriptionPanel::generic);
  // A line with another scheme gives no link at all, so the caller has to check the result before
  // using it.
  EXPECT_FALSE(VelmoraSubscriptionLink::fromLine(QStringLiteral("http://example.com/sub")));
  EXPECT_FALSE(VelmoraSubscriptionLink::fromLine(QStringLiteral("vless://id@host:443")));
}

TEST(SubscriptionNodeReferences, ProtectsOnlyPositiveIds) {
  SubscriptionNodeReferences references;
  references.nodeIds = {-3, 0, 4, 9};
  references.selectedServerId = 0;
  // An exit that is not among the node ids is protected too: -3 and 0 drop out of the list, the
  // selected 0 drops out, and 12 joins 4 and 9.
  references.finalExitId = 12;
  EXPECT_EQ(references.protectedIds(), (std::set<std::int64_t>{4, 9, 12}));
  references.selectedServerId = -1;
  references.finalExitId = std::nullopt;
  EXPECT_EQ(references.protectedIds(), (std::set<std::int64_t>{4, 9}));
}

TEST(SubscriptionMessages, FailureTitlesCarryTheDetailBelow) {
  const AppLocalizationsEn en;
  const auto network = std::make_exception_ptr(
      HttpClientError(HttpClientErrorKind::connectionError, std::nullopt, "connection refused"));
  // The title and the detail are separated by a line break. Only the title and the break are
  // compared, which leaves the wording of the detail free.
  const QString download = subscriptionFailureMessage(en, R::downloadFailed, network);
  EXPECT_TRUE(download.startsWith(QStringLiteral("Failed to download the subscription\n"))) << download.toStdString();

  struct Case {
    R code;
    bool updating;
    QString expected;
  };
  // The updating flag matters for invalidContent, which has one text for a refresh and another for
  // a new subscription. The code success has no failure title of its own and falls back to "Save
  // failed", which the refresh summary relies on for an empty result.
  const std::vector<Case> cases = {
      {R::urlRequired, false, QStringLiteral("URL required")},
      {R::duplicateUrl, false, QStringLiteral("URL has existed")},
      {R::incompleteAgeKeys, false, QStringLiteral("Enter both Age keys or leave both empty.")},
      {R::remnawaveFormatMismatch, false, QStringLiteral("Remnawave did not return JSON")},
      {R::decryptFailed, false, QStringLiteral("Unable to decrypt the subscription with this age key")},
      {R::invalidContent, true, QStringLiteral("No available entry servers")},
      {R::invalidContent, false, QStringLiteral("No usable nodes were recognized. The subscription was not added.")},
      {R::writeFailed, false, QStringLiteral("Save failed")},
      {R::success, false, QStringLiteral("Save failed")},
  };
  for (const auto& c : cases) {
    // With no error there is no detail, so these messages are compared as a whole and hold the
    // title alone.
    EXPECT_EQ(subscriptionFailureMessage(en, c.code, nullptr, c.updating), c.expected)
        << subscriptionUpdateResultName(c.code).toStdString();
  }
  // notFound without an error still explains itself.
  EXPECT_TRUE(subscriptionFailureMessage(en, R::notFound).startsWith(QStringLiteral("Temporarily unavailable\n")));
  // A cancellation shows only the cancel label, whatever the code.
  EXPECT_EQ(subscriptionFailureMessage(en, R::downloadFailed,
                                       std::make_exception_ptr(HttpClientError(HttpClientErrorKind::cancel))),
            QStringLiteral("Cancel"));
  // A cancellation can also arrive as an AppFailure with the text "cancelled", and it must be
  // recognised although its category is conflict.
  EXPECT_EQ(subscriptionFailureMessage(en, R::writeFailed,
                                       std::make_exception_ptr(AppFailure(FailureCategory::conflict, "cancelled"))),
            QStringLiteral("Cancel"));
}

TEST(SubscriptionMessages, RefreshSummaryListsOnlyRealFailures) {
  const AppLocalizationsEn en;
  // An empty list of results has a text of its own, unlike a list in which nothing failed, which
  // gives an empty string below.
  EXPECT_EQ(subscriptionRefreshMessage(en, {}), QStringLiteral("No matching results"));

  auto row = [](std::int64_t id, const char* name) {
    SubscriptionData data;
    data.id = id;
    data.name = QString::fromLatin1(name);
    return data;
  };
  const auto failure = std::make_exception_ptr(HttpClientError(HttpClientErrorKind::badResponse, 503));
  // None of these counts as a failure: the first brought 4 rows, the second has its third member
  // set to true, which keeps it out despite its writeFailed code, and the third was cancelled.
  std::vector<std::pair<SubscriptionData, SubscriptionRefreshResult>> results = {
      {row(1, "Good"), {R::success, 4, false, nullptr}},
      {row(2, "Later"), {R::writeFailed, 0, true, nullptr}},
      {row(3, "Stopped"),
       {R::downloadFailed, 0, false, std::make_exception_ptr(HttpClientError(HttpClientErrorKind::cancel))}},
  };
  EXPECT_EQ(subscriptionRefreshMessage(en, results), QString());

  results.push_back({row(4, "Broken"), {R::downloadFailed, 0, false, failure}});
  // A success with 0 rows is reported as a failure. It has no error, so it adds one line, while
  // "Broken" adds a title and a detail: three lines together.
  results.push_back({row(5, "Empty"), {R::success, 0, false, nullptr}});
  const QStringList lines = subscriptionRefreshMessage(en, results).split(u'\n');
  // The lines are read by index below, so a wrong count has to end the test here.
  ASSERT_EQ(lines.size(), 3) << lines.join(u'|').toStdString();
  EXPECT_EQ(lines[0], QStringLiteral("Broken: Failed to download the subscription"));
  EXPECT_FALSE(lines[1].isEmpty());  // the download failure's detail
  EXPECT_EQ(lines[2], QStringLiteral("Empty: Save failed"));
}

}  // namespace
}  // namespace tovik
