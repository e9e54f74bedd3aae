/*
 * Holds the edit protocol to one table from two sides: what the writer sends and what the test
 * page accepts. Both tests start from the same list of edits, made by running the shared set of
 * operations through a JsonEditWriter and parsing its message. The first compares that list with
 * the table file, the second applies it to a TestDom and compares the markup.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

#include "frontend/runtime/JsonEditWriter.h"
#include "frontend/runtime/Page.h"
#include "frontend/runtime/testing/EveryOperation.h"
#include "frontend/runtime/testing/TestDom.h"

using namespace kestrova;
using kestrova::testing::TestDom;

namespace {

// The protocol's table: each edit operation with its fields' types.
struct Table {
  int version = 0;
  std::map<std::string, std::vector<std::string>> types;  // "element" -> {"node", "string"}
};

// Keeps only what follows the colon in each field, so "id:node" gives "node". A field with no
// colon is kept whole, because npos + 1 wraps to 0.
Table readTable() {
  std::ifstream file(KESTROVA_PROTOCOL_TABLE);
  const auto json = nlohmann::json::parse(file);
  Table table;
  table.version = json.at("version");
  for (const auto& edit : json.at("edits")) {
    auto& types = table.types[edit.at(0)];
    for (std::size_t i = 1; i < edit.size(); ++i) {
      const std::string field = edit[i];
      types.push_back(field.substr(field.find(':') + 1));
    }
  }
  return table;
}

// Tries each alternative of a list such as "string|object". The last one ends at types.size(),
// which puts `at` past the end and stops the loop; an unknown type name matches nothing.
bool hasType(const nlohmann::json& value, const std::string& types) {
  for (std::size_t at = 0; at <= types.size();) {
    auto end = std::min(types.find('|', at), types.size());
    const std::string type = types.substr(at, end - at);
    if ((type == "node" && value.is_number_unsigned()) || (type == "string" && value.is_string()) ||
        (type == "boolean" && value.is_boolean()) || (type == "object" && value.is_object())) {
      return true;
    }
    at = end + 1;
  }
  return false;
}

nlohmann::json everyOperation() {
  JsonEditWriter writer;
  kestrova::testing::writeEveryOperation(writer);
  return nlohmann::json::parse(writer.message(1, true)).at("edits");
}

}  // namespace

TEST(Protocol, TheWriterSpeaksTheTablesVersionAndEveryOperationAsListed) {
  const Table table = readTable();
  EXPECT_EQ(Page::kProtocolVersion, table.version);
  std::set<std::string> written;
  for (const auto& edit : everyOperation()) {
    const std::string op = edit.at(0);
    written.insert(op);
    auto listed = table.types.find(op);
    ASSERT_NE(listed, table.types.end()) << "not in the table: " << edit.dump();
    ASSERT_EQ(edit.size(), listed->second.size() + 1) << edit.dump();
    for (std::size_t i = 0; i < listed->second.size(); ++i) {
      EXPECT_TRUE(hasType(edit[i + 1], listed->second[i]))
          << edit.dump() << ": field " << i + 1 << " is not " << listed->second[i];
    }
  }
  // The loop above finds operations the table lacks; comparing the sets also finds listed ones
  // that were never written.
  std::set<std::string> listed;
  for (const auto& [op, types] : table.types) listed.insert(op);
  EXPECT_EQ(written, listed);
}

TEST(Protocol, TheTestPageAppliesEveryOperationAndNothingElse) {
  TestDom dom;
  dom.apply(everyOperation());
  const std::string r = "\xEF\xBF\xBD";
  EXPECT_EQ(dom.serialize(),
            R"(<root><div title=""quoted" <title> & more" [checked=true] [value=typed] @click>)"
            "<p>in place of the span</p>caf\xC3\xA9 " +
                r + r +
                R"(?<section><b>bold</b> and <i>italic</i></section>)"
                R"(<div island=sample{"src":"b.mp4"}></div></div></root>)");
  // A fresh page each time, so no throw can come from an earlier edit.
  for (const char* wrong : {R"([["bogus",1]])", R"([["element",1]])", R"([["remove",99]])"}) {
    TestDom page;
    EXPECT_THROW(page.apply(nlohmann::json::parse(wrong)), std::exception) << wrong;
  }
}
