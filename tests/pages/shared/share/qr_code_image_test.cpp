// QR images checked by another program's reader (zbarimg) and against the size rule.

#include "pages/shared/share/qr_code_image.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include "core/errors/app_failure.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

namespace tovik {
namespace {

// The text zbarimg reads from the PNG, or nothing when it finds no code.
std::optional<QByteArray> readBack(const QByteArray& png, const test::TempDir& dir) {
  const QString file = dir.file(QStringLiteral("code.png"));
  QFile out(file);
  if (!out.open(QIODevice::WriteOnly)) return std::nullopt;
  out.write(png);
  out.close();
  QProcess zbar;
  zbar.start(QStringLiteral("zbarimg"),
             {QStringLiteral("--quiet"), QStringLiteral("--raw"), QStringLiteral("-Sbinary"), file});
  if (!zbar.waitForFinished(30000) || zbar.exitCode() != 0) return std::nullopt;
  return zbar.readAllStandardOutput();
}

TEST(QrCodeImageTest, DecodesBackToTheExactText) {
  if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty()) GTEST_SKIP() << "zbarimg is not installed";
  test::TempDir dir;
  const std::vector<QString> texts = {
      QStringLiteral("vless://0f6f2a5c-2a8e-4b5e-9f1d-1c2b3a4d5e6f@example.com:443?security=tls&type=ws#Home%20server"),
      QStringLiteral("https://sub.example.org/api/v1/client/subscribe?token=abc#My%20provider"),
      QString::fromUtf8("{\n  \"name\": \"Дом 家\",\n  \"outbounds\": []\n}"),
  };
  for (const QString& text : texts) {
    SCOPED_TRACE(text.toStdString());
    const QByteArray png = test::runTask(encodeQrCode(text));
    EXPECT_EQ(readBack(png, dir), text.toUtf8());
  }
}

TEST(QrCodeImageTest, VersionAndSizeFollowTheModuleRule) {
  struct Case {
    QString text;
    int side;  // modules × floor(800 / modules) + 160
  };
  const std::vector<Case> cases = {
      {QStringLiteral("abcdefg"), 21 * 38 + 160},   // version 1 holds 7 bytes at level H
      {QStringLiteral("abcdefgh"), 25 * 32 + 160},  // one more byte needs version 2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    const QImage image = QImage::fromData(drawQrCode(c.text), "PNG");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), c.side);
    EXPECT_EQ(image.height(), c.side);
    // The quiet zone is white; the finder pattern's corner module is black.
    EXPECT_EQ(image.pixelColor(79, 79), QColor(255, 255, 255));
    EXPECT_EQ(image.pixelColor(80, 80), QColor(0, 0, 0));
    EXPECT_EQ(image.pixelColor(c.side - 1, c.side - 1), QColor(255, 255, 255));
  }
}

TEST(QrCodeImageTest, TextTooLongForAnyVersionIsAnEncodingFailure) {
  try {
    drawQrCode(QString(4000, QLatin1Char('x')));
    FAIL() << "no failure";
  } catch (const AppFailure& failure) {
    EXPECT_EQ(failure.category(), FailureCategory::input);
    EXPECT_EQ(failure.code(), "qrEncoding");
  }
}

}  // namespace
}  // namespace tovik
