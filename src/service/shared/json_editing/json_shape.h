#pragma once

// One pass over the tokens of a JSON text that places every key and value at its JSON path,
// collects the keys each object already has and the complete string values by path. The
// completion engine and its catalogues ask it for the document's own tags.

#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "core/errors/errors.h"
#include "core/tools/json_tokens/json_tokens.h"

namespace tovik {

class JsonShape {
 public:
  struct Location {
    // For a key, the path of the object that holds it; for a value, the value's own path.
    JsonPath path;
    bool isKey = false;
  };
  struct RecordedValue {
    JsonPath path;
    QString value;
  };

  explicit JsonShape(const std::vector<JsonToken>& tokens);

  // The location of the token at that index of the token list, or nothing.
  const Location* locationOf(std::size_t tokenIndex) const;
  // The keys met in the object at the path.
  const std::set<QString>* keysAt(const JsonPath& objectPath) const;

  // The single recorded value at exactly that path; nothing when there is none or several.
  std::optional<QString> value(const JsonPath& path) const;
  // Tags defined by a section ("outbounds", "inbounds", or "balancers" under routing).
  QStringList tags(const std::string& section) const;
  QStringList dnsTags() const;
  QStringList loopbackTags() const;

 private:
  QStringList valuesMatching(std::string_view pattern) const;

  std::unordered_map<std::size_t, Location> locations_;
  std::unordered_map<std::string, std::set<QString>> keys_;
  std::vector<RecordedValue> values_;
};

}  // namespace tovik
