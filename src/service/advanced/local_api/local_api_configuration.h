#pragma once

// The work behind the local API's two configuration routes: `validate` checks a document and
// has the core build and close an instance from it; `compile` turns a document and runtime
// options into the complete configuration the application would run, starting nothing. Both
// use the application's own parsers, compiler and validation documents, and both answer every
// outcome, failures included, as a result object: neither fails. Reading, checking and compiling a
// document run on a worker: a routing document of megabytes takes a second, which the window
// must not stand still for.

#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/tools/json.h"

namespace tovik {

class LocalApiConfiguration {
 public:
  // Each member defaults to the application's real one.
  struct Dependencies {
    // The core's configuration test: empty when the core accepts the text, else its error.
    std::function<QCoro::Task<std::string>(std::string)> testXray;
    // Runs the body while no routing-data file is installed, replaced or removed.
    std::function<QCoro::Task<Json>(std::function<QCoro::Task<Json>()>)> withFiles;
  };

  explicit LocalApiConfiguration(Dependencies dependencies = {});

  QCoro::Task<Json> validate(Json request);
  QCoro::Task<Json> compile(Json request);

 private:
  struct Parsed;

  // The input stage's outcome: the parsed document, or the failed result with its position.
  struct Input {
    std::shared_ptr<const Parsed> parsed;
    std::optional<Json> failed;
  };

  QCoro::Task<Json> execute(Json request, bool compile);
  QCoro::Task<Json> validateStage(std::shared_ptr<const Parsed> parsed);
  static Input readInput(const Json& request, bool compile);
  static Json compileStage(const Parsed& parsed, const Json& request);
  static std::shared_ptr<const Parsed> parse(const Json& request, const std::string& text);

  Dependencies deps_;
};

}  // namespace tovik
