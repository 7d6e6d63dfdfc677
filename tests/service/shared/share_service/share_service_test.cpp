/*
 * Drives image reading and outgoing text sharing through their public calls, with real files on
 * one side and recording callbacks on the other. The QR tests write images into a temporary
 * directory, hand their paths to the service and tell apart three outcomes: decoded text, no
 * value, and a thrown FormatError. The sharing test passes in its own sheet and copy functions, so
 * what would reach the user lands in local vectors. runTask finishes each coroutine before the
 * next check, and its exceptions surface at the call.
 */
#include "service/shared/share/share_service/share_service.h"

#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

#include "core/errors/errors.h"
#include "qr_fixtures.h"
#include "service/shared/share/share_service/outgoing_share.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

namespace tovik::test {
namespace {

const QString kLink = QStringLiteral("vless://0c6f4f2e-1b7e-4d3a-9f6e-2a1f0d5c7b9e@127.0.0.1:443?security=tls#Home");

TEST(ShareServiceQr, DecodesQrImagesInEachOfferedFormat) {
  TempDir dir;
  const QString png = dir.file(QStringLiteral("code.png"));
  ASSERT_TRUE(writeQrPng(kLink, png));
  struct Case {
    const char* name;
    const char* format;  // none: the PNG itself
  };
  for (const Case& c : {Case{"code.png", nullptr}, Case{"code.jpg", "JPEG"}, Case{"code.webp", "WEBP"}}) {
    const QString path = dir.file(QString::fromLatin1(c.name));
    // Conversion reads the PNG written above, so that must exist first. It also fails when Qt has
    // no writer for the format, which stops the test before the service is called.
    if (c.format) ASSERT_TRUE(convertImage(png, path, c.format)) << c.name;
    const std::optional<std::string> text = runTask(ShareService::readImageFile(path));
    ASSERT_TRUE(text.has_value()) << c.name;
    EXPECT_EQ(QString::fromStdString(*text), kLink) << c.name;
  }
}

TEST(ShareServiceQr, UnreadableImagesGiveNothing) {
  TempDir dir;
  // A valid image with no code in it, unlike text.png, which is no image at all.
  QImage blank(200, 200, QImage::Format_RGB32);
  blank.fill(Qt::white);
  ASSERT_TRUE(blank.save(dir.file(QStringLiteral("blank.png"))));
  QFile text(dir.file(QStringLiteral("text.png")));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("not an image");
  text.close();
  // A small file declaring 60,000 × 60,000 pixels (about 13 GiB decoded) is never allocated.
  QFile huge(dir.file(QStringLiteral("huge.png")));
  ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
  huge.write(pngDeclaring(60000, 60000));
  huge.close();
  // Under 1 KiB the byte limit cannot be what rejects this file, so the result depends on the
  // declared dimensions.
  ASSERT_LT(huge.size(), 1024);

  for (const char* name : {"blank.png", "text.png", "huge.png", "missing.png"}) {
    EXPECT_EQ(runTask(ShareService::readImageFile(dir.file(QString::fromLatin1(name)))), std::nullopt) << name;
  }
}

TEST(ShareServiceQr, FileSizeLimitIsSixteenMiB) {
  TempDir dir;
  const QString path = dir.file(QStringLiteral("padded.png"));
  ASSERT_TRUE(writeQrPng(kLink, path));
  // The padding follows the PNG's closing IEND chunk, so the picture itself is unchanged.
  ASSERT_TRUE(padFile(path, kMaxShareImageBytes));
  const std::optional<std::string> text = runTask(ShareService::readImageFile(path));
  ASSERT_TRUE(text.has_value()) << "a file of exactly 16 MiB is decoded";
  EXPECT_EQ(QString::fromStdString(*text), kLink);

  // The same file grown by one byte, from 16,777,216 to 16,777,217, shows that the limit is
  // inclusive.
  ASSERT_TRUE(padFile(path, kMaxShareImageBytes + 1));
  try {
    runTask(ShareService::readImageFile(path));
    ADD_FAILURE() << "one byte over the limit was decoded";
  } catch (const FormatError& e) {
    EXPECT_EQ(e.message(), "Image is too large");
  }
}

TEST(OutgoingShareTest, SharesWithTitleOrProductNameAndRefusesEmptyText) {
  struct Sent {
    QString text, subject, title;
  };
  std::vector<Sent> sent;
  OutgoingShare::ShareSheet sheet = [&sent](QString text, QString subject, QString title,
                                            std::optional<QRect>) -> QCoro::Task<void> {
    sent.push_back(Sent{text, subject, title});
    co_return;
  };
  OutgoingShare share(sheet, [](const QString&) {});
  // The title is trimmed, so "  Home  " arrives as "Home", while three spaces trim to nothing and
  // fall back to the product name.
  runTask(share.sendText(ShareText{QStringLiteral("  Home  "), QStringLiteral("link")}));
  runTask(share.sendText(ShareText{QStringLiteral("   "), QStringLiteral("link")}));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].subject, QStringLiteral("Home"));
  EXPECT_EQ(sent[0].title, QStringLiteral("Home"));
  EXPECT_EQ(sent[1].subject, QStringLiteral("Tovik"));
  EXPECT_EQ(sent[1].title, QStringLiteral("Tovik"));

  try {
    runTask(share.sendText(ShareText{QStringLiteral("t"), QString()}));
    ADD_FAILURE() << "empty text shared";
  } catch (const ArgumentError& e) {
    EXPECT_STREQ(e.what(), "Share text must not be empty");
  }
  // Still the two earlier entries: the refusal came before the sheet was called.
  EXPECT_EQ(sent.size(), 2u) << "the sheet never opened";

  std::vector<QString> copied;
  // With an empty sheet function the text goes to the copy callback instead, and the missing title
  // does not matter.
  OutgoingShare desktop({}, [&copied](const QString& text) { copied.push_back(text); });
  runTask(desktop.sendText(ShareText{QString(), QStringLiteral("copied text")}));
  EXPECT_EQ(copied, std::vector<QString>{QStringLiteral("copied text")});
}

}  // namespace
}  // namespace tovik::test
