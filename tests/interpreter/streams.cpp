// Writes the edit streams the interpreter's tests replay on a real DOM. Each
// batch is two lines: the "edits" message exactly as C++ sends it to the
// page, then the test page's markup after applying it (a JSON string).
//
//   interpreter_streams random <seed> <batches>   the diff's property-test stream
//   interpreter_streams every-operation           one batch using every edit operation
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "frontend/runtime/JsonEditWriter.h"
#include "frontend/runtime/testing/EveryOperation.h"
#include "frontend/runtime/testing/RandomDiff.h"
#include "frontend/runtime/testing/TestDom.h"

using namespace kestrova;
using namespace kestrova::testing;

namespace {

void write(TestDom& dom, const std::string& message) {
  dom.apply(nlohmann::json::parse(message).at("edits"));
  std::cout << message << '\n' << nlohmann::json(dom.serialize()).dump() << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  TestDom dom;
  if (mode == "random" && argc == 4) {
    RandomDiffStream stream(static_cast<unsigned>(std::stoul(argv[2])));
    for (int batch = std::stoi(argv[3]); batch > 0; --batch) write(dom, stream.next());
  } else if (mode == "every-operation") {
    JsonEditWriter writer;
    writeEveryOperation(writer);
    write(dom, writer.message(1, /*init=*/true));
  } else {
    std::fprintf(stderr, "usage: %s random <seed> <batches> | every-operation\n", argv[0]);
    return 2;
  }
  return 0;
}
