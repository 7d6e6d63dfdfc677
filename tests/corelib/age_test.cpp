/*
 * Checks age decryption and subscription decoding against files that the installed age and
 * age-keygen programs produce, so the library is measured against another implementation. Before a
 * test runs, the fixture makes a fresh key pair in its own temporary directory; the test then
 * encrypts known text through the command line and compares what the library returns with that
 * text. Refused input is expected to arrive as a CoreError. On a machine without the tools these
 * tests are skipped rather than failed.
 */
#include "age_decrypt.h"
#include "base64.h"
#include "core_error.h"
#include "subscription_text.h"

#include <support/temp_dir.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include "support/test_paths.h"

namespace tovik::corelib {
namespace {

std::string readFile(const QString& path) {
  QFile file(path);
  // EXPECT, because ASSERT returns without a value and so compiles only in void functions such as
  // writeFile. A file that cannot be opened is recorded as a failure.
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  return file.readAll().toStdString();
}

void writeFile(const QString& path, const std::string& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// Keys and encrypted files made by the age command-line tools.
class AgeFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable("age").isEmpty() || QStandardPaths::findExecutable("age-keygen").isEmpty()) {
      // A skip in SetUp also keeps the test body from running, so no test sees empty keys.
      GTEST_SKIP() << "the age tools are not installed";
    }
    identityFile_ = temp_.file("key.txt");
    ASSERT_EQ(QProcess::execute("age-keygen", {"-o", identityFile_}), 0);
    identity_ = readFile(identityFile_);
    for (const auto& line : QString::fromStdString(identity_).split('\n')) {
      if (line.startsWith("AGE-SECRET-KEY-1")) secretKey_ = line.toStdString();
      // The prefix "# public key: " is 14 characters long, so mid(14) leaves the bare recipient.
      if (line.startsWith("# public key: ")) publicKey_ = line.mid(14).toStdString();
    }
    ASSERT_FALSE(secretKey_.empty());
  }

  // Runs age on plain and returns the encrypted bytes; an empty recipient means the fixture's own
  // public key. Each call reuses the paths "plain" and "out", so the result is read back before
  // another call replaces it.
  std::string encrypt(const std::string& plain, bool armor, const std::string& recipient = {}) {
    writeFile(temp_.file("plain"), plain);
    QStringList args{"-r", QString::fromStdString(recipient.empty() ? publicKey_ : recipient), "-o", temp_.file("out")};
    if (armor) args << "-a";
    args << temp_.file("plain");
    EXPECT_EQ(QProcess::execute("age", args), 0);
    return readFile(temp_.file("out"));
  }

  test::TempDir temp_;
  QString identityFile_;
  std::string identity_;
  std::string secretKey_;
  std::string publicKey_;
};

TEST_F(AgeFiles, DecryptsBinaryArmouredAndBase64Bodies) {
  const std::string fixture = readFile(test::testDataFile(QStringLiteral("subscription.txt")));
  const std::string binary = encrypt(fixture, false);
  const std::string armoured = encrypt(fixture, true);
  EXPECT_EQ(decryptAge(binary, secretKey_), fixture);
  EXPECT_EQ(decryptAge(armoured, secretKey_), fixture);
  EXPECT_EQ(decodeSubscriptionText(armoured, secretKey_), fixture);
  EXPECT_EQ(decodeSubscriptionText("\r\n" + armoured + "\r\n", identity_), fixture);  // the whole identity file
  EXPECT_EQ(decodeSubscriptionText(encodeBase64(binary), secretKey_), fixture);
  // A Base64 link list inside the encrypted body is opened too.
  EXPECT_EQ(decodeSubscriptionText(encrypt(encodeBase64(fixture), true), secretKey_), fixture);
  EXPECT_EQ(convertShareText(armoured, secretKey_).size(), 2u);
}

TEST_F(AgeFiles, ABinaryFileEndingInWhiteSpaceBytesStillOpens) {
  // The last byte is part of a random tag; some encryptions end in a byte that is white space.
  std::string binary;
  // Six of 256 byte values count as white space, so about one encryption in 43 qualifies and 2000
  // attempts practically always suffice. The loop ends at the first hit.
  for (int attempt = 0; attempt < 2000 && binary.empty(); ++attempt) {
    std::string candidate = encrypt("links\n", false);
    const char last = candidate.back();
    if (last == ' ' || last == '\t' || last == '\r' || last == '\n' || last == '\f' || last == '\v') {
      binary = std::move(candidate);
    }
  }
  ASSERT_FALSE(binary.empty());
  // The leading line break may be dropped, but trimming the end as well would cut the tag and make
  // decryption fail.
  EXPECT_EQ(decodeSubscriptionText("\n" + binary, secretKey_), "links\n");
}

TEST_F(AgeFiles, DecryptsAcrossChunkBoundaries) {
  // A chunk holds 65536 plain bytes: the sizes give an empty payload, one exactly full chunk, one
  // byte more, and four chunks (3 * 65536 + 3392).
  for (std::size_t size : {std::size_t{0}, std::size_t{65536}, std::size_t{65537}, std::size_t{200000}}) {
    SCOPED_TRACE(size);
    std::string plain(size, 'x');
    for (std::size_t i = 0; i < size; i += 97) plain[i] = '\n';
    EXPECT_EQ(decryptAge(encrypt(plain, false), secretKey_), plain);
  }
}

// The application tells these failures apart by their exact texts.
TEST_F(AgeFiles, FailuresGiveTheTextsTheApplicationMaps) {
  const std::string armoured = encrypt("secret links\n", true);
  const std::string binary = encrypt("secret links\n", false);
  std::string badArmour = armoured;
  // Strips the five dashes before END, so the footer line is no longer recognisable while the body
  // stays intact.
  badArmour.replace(badArmour.find("-----END"), 5, "");
  AgeKeyPair other = generateAgeKeyPair();
  struct Case {
    std::string body;
    std::optional<std::string> key;
    std::string text;
  };
  const Case kCases[] = {
      {armoured, other.secretKey, "unable to decrypt age subscription"},
      {armoured, std::nullopt, "missing age secret key"},
      {armoured, std::string("# only a comment\n"), "missing age secret key"},
      {armoured, std::string("AGE-SECRET-KEY-1QQQQ"), "invalid or unsupported age secret key"},
      {armoured, secretKey_.substr(0, secretKey_.size() - 1) + (secretKey_.back() == 'Q' ? "P" : "Q"),
       "invalid or unsupported age secret key"},
      {armoured, publicKey_, "invalid or unsupported age secret key"},
      {badArmour, secretKey_, "malformed age armor"},
      {binary.substr(0, binary.size() - 1), secretKey_, "unable to decrypt age subscription"},
      {encrypt("\xff\xfe not text", true), secretKey_, "decrypted subscription is unsupported"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.key.value_or("<none>") + " -> " + c.text);
    try {
      decodeSubscriptionText(c.body, c.key);
      ADD_FAILURE() << "decrypted";
    } catch (const CoreError& error) {
      EXPECT_EQ(std::string(error.what()), c.text);
    }
  }
}

TEST_F(AgeFiles, TruncatedOrAlteredFilesNeverDecrypt) {
  // 70000 bytes need two chunks, so the cuts and flips below reach both a full chunk and the final
  // one.
  const std::string binary = encrypt(std::string(70000, 'a'), false);
  for (std::size_t cut :
       {std::size_t{10}, std::size_t{30}, std::size_t{100}, binary.size() / 2, binary.size() - 1, binary.size() - 17}) {
    SCOPED_TRACE(cut);
    EXPECT_THROW(decryptAge(binary.substr(0, cut), secretKey_), CoreError);
  }
  // One flipped bit anywhere: in the header (MAC), in the share, in the payload.
  for (std::size_t at : {std::size_t{25}, std::size_t{40}, binary.size() - 5, binary.size() - 40000}) {
    SCOPED_TRACE(at);
    std::string altered = binary;
    // Each round alters a new copy, so exactly one bit differs from the valid file.
    altered[at] = static_cast<char>(altered[at] ^ 0x01);
    EXPECT_THROW(decryptAge(altered, secretKey_), CoreError);
  }
  // Two final chunks glued together: the first was marked last, so the file is corrupt.
  EXPECT_THROW(decryptAge(binary + binary.substr(binary.size() - 100), secretKey_), CoreError);
}

TEST_F(AgeFiles, GeneratedKeysWorkWithTheAgeTools) {
  AgeKeyPair pair = generateAgeKeyPair();
  EXPECT_EQ(agePublicKeyOf(pair.secretKey), pair.publicKey);
  // Here the tool encrypts to a key the library made, which shows that both halves of a generated
  // pair are in the tools' format.
  EXPECT_EQ(decryptAge(encrypt("hello\n", true, pair.publicKey), pair.secretKey), "hello\n");
  EXPECT_NE(generateAgeKeyPair().secretKey, pair.secretKey);
}

}  // namespace
}  // namespace tovik::corelib
