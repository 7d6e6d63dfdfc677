#pragma once

// What the completion catalogues ask of a document's shape: which keys an object already has
// and which complete string values stand at a path. A shape is made by one pass over the
// tokens that places every key and value at its JSON path.

#include <QString>
#include <QStringList>
#include <optional>
#include <set>
#include <string>

#include "core/errors/errors.h"

namespace tovik {

class JsonShape {
 public:
  virtual ~JsonShape() = default;

  // The keys met in the objects at the path (a path may hold more than one object, for
  // instance when a key is repeated).
  virtual std::set<QString> keysAt(const JsonPath& objectPath) const = 0;

  // The single recorded value at exactly that path; nothing when there is none or several.
  virtual std::optional<QString> value(const JsonPath& path) const = 0;
  // Tags defined by a section ("outbounds", "inbounds", or "balancers" under routing), in
  // document order, without empty texts.
  virtual QStringList tags(const std::string& section) const = 0;
  virtual QStringList dnsTags() const = 0;
  virtual QStringList loopbackTags() const = 0;
};

}  // namespace tovik
