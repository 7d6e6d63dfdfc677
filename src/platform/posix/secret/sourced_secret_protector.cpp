/*
 * Keeps one AES-GCM protector per named key source and picks among them by name. The constructor
 * wraps each load function in a caching closure that its protector calls for the key. Sealing uses
 * the one protector named at construction, while opening without a recorded source tries that one
 * first and then the rest in the order given.
 */
#include "platform/posix/secret/sourced_secret_protector.h"

#include "core/errors/errors.h"

namespace tovik {

SourcedSecretProtector::SourcedSecretProtector(QString sealing, std::vector<SecretKeySource> sources)
    : sealing_(std::move(sealing)) {
  for (SecretKeySource& source : sources) {
    const QString name = source.name;
    order_.push_back(name);
    // A source is asked once: an unavailable keyring is not asked again at every read.
    struct Loaded {
      bool asked = false;
      std::optional<QByteArray> key;
    };
    // Held by shared_ptr so that copies of the closure share one cache.
    auto loaded = std::make_shared<Loaded>();
    auto keySource = [load = std::move(source.load), loaded, name] {
      if (!loaded->asked) {
        loaded->key = load();
        // Set only after load() returns: a load that throws is tried again next time, while an
        // empty result is remembered.
        loaded->asked = true;
      }
      if (!loaded->key) throw StateError("Secret protection key \"" + name.toStdString() + "\" is unavailable");
      return *loaded->key;
    };
    protectors_.emplace(name, std::make_unique<AesGcmSecretProtector>(std::move(keySource)));
  }
  // protect() and unprotect() dereference protector(sealing_) without a null test and rely on this
  // check.
  if (!protectors_.count(sealing_)) throw StateError("Unknown secret protection key " + sealing_.toStdString());
}

AesGcmSecretProtector* SourcedSecretProtector::protector(const QString& source) {
  const auto found = protectors_.find(source);
  return found == protectors_.end() ? nullptr : found->second.get();
}

QByteArray SourcedSecretProtector::protect(const QByteArray& clear) { return protector(sealing_)->protect(clear); }

std::optional<QByteArray> SourcedSecretProtector::unprotect(const QByteArray& protectedBytes) {
  // The authentication tag tells whether a key is the right one, so trying each is safe.
  if (auto clear = protector(sealing_)->unprotect(protectedBytes)) return clear;
  for (const QString& name : order_) {
    if (name == sealing_) continue;
    if (auto clear = protector(name)->unprotect(protectedBytes)) return clear;
  }
  return std::nullopt;
}

std::optional<QByteArray> SourcedSecretProtector::unprotectWith(const QString& source,
                                                                const QByteArray& protectedBytes) {
  AesGcmSecretProtector* chosen = protector(source);
  if (!chosen) return std::nullopt;
  return chosen->unprotect(protectedBytes);
}

}  // namespace tovik
