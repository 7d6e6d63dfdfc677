#pragma once

// The provider branding in force: which subscription brands the application, its colour
// profile text and its logo. The default value is "no provider branding".

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

namespace tovik {

struct BrandState {
  std::optional<std::int64_t> subscriptionId;
  std::optional<QString> colorProfile;  // JSON text
  std::optional<QByteArray> logo;

  bool isEmpty() const { return !subscriptionId && !colorProfile && !logo; }
  friend bool operator==(const BrandState&, const BrandState&) = default;
};

// What the bus follows for the branding: the branding service's current state and its changes.
class BrandStateSource : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  virtual BrandState brandState() const = 0;

 signals:
  void brandStateChanged(const tovik::BrandState& state);
};

}  // namespace tovik

Q_DECLARE_METATYPE(tovik::BrandState)
