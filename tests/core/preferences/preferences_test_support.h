#pragma once

#include <QFile>
#include <QSaveFile>
#include <gtest/gtest.h>
#include <memory>

#include "core/async/completion.h"
#include "core/preferences/preference_store.h"
#include "core/preferences/preferences_key.h"
#include "core/tools/json.h"
#include "platform/posix/secret/aes_gcm_secret_protector.h"
#include "support/temp_dir.h"

namespace tovik::test {

// A file writer that holds every write until the test opens its gate, so that a test can
// start several operations while the first one is still writing.
struct GatedWriter {
  std::shared_ptr<Completion> gate = Completion::create();
  std::shared_ptr<int> writes = std::make_shared<int>(0);

  PreferenceStore::FileWriter writer() const {
    return [gate = gate, writes = writes](const QString& path, const QByteArray& bytes) -> QCoro::Task<void> {
      ++*writes;
      const QString target = path;
      const QByteArray data = bytes;
      co_await gate->wait();
      QSaveFile file(target);
      if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write");
      file.write(data);
      file.commit();
    };
  }
};

// A preference file in a temporary folder, with direct access to its JSON for setting up
// stored values and checking what was written.
class PreferencesFixture : public ::testing::Test {
 protected:
  QString path() const { return dir_.file("preferences.json"); }

  std::shared_ptr<PreferenceStore> newStore() const { return std::make_shared<PreferenceStore>(path()); }

  PreferencesKey newPreferences(QByteArray key = QByteArray(32, 'k'),
                                std::shared_ptr<PreferenceStore> store = nullptr) const {
    return PreferencesKey(store ? store : newStore(), std::make_shared<AesGcmSecretProtector>([key] { return key; }));
  }

  void writeRaw(const Json& object) const {
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(writeJsonIndented(object)));
  }

  Json readRaw() const {
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly)) return Json::object();
    return parseJson(file.readAll().toStdString());
  }

  TempDir dir_;
};

}  // namespace tovik::test
