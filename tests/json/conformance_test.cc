// Every file of the public parsing suite: nothing may crash; what a strict
// parser must accept and this lenient one rejects is listed with its reason.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "json/json_node.h"
#include "json/json_parser.h"
#include "json/json_writer.h"
#include "text/code_page.h"

namespace yz {
namespace {

namespace fs = std::filesystem;

// A copy of the suite lives in the repository (see its SOURCES.txt and LICENSE).
const fs::path kSuite = fs::path(YZ_SOURCE_DIR) / "tests/data/json-test-suite/test_parsing";

// y_ files this parser rejects, each by one of its reading rules.
const std::map<std::string, std::string> kRejectedValid = {
    // A member name needs at least one character before the colon.
    {"y_object_empty_key.json", "empty member name"},
};

// Parses, writes, and checks the written text reads back; returns it.
std::u16string round_trip(const std::u16string& text, bool decode, const std::string& name) {
  JsonNode* node = create_object();
  int code = parse_into(node, text.data(), static_cast<std::int64_t>(text.size()), decode, nullptr);
  EXPECT_EQ(code, kJsonOk) << name;
  std::u16string written = write_json(node);
  release(node);
  return written;
}

std::u16string read_utf16(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return to_utf16_units(bytes, kCodePageUtf8);
}

TEST(ConformanceTest, EveryFileParsesWithoutCrashAndValidOnesAreAcceptedBarTheListed) {
  ASSERT_TRUE(fs::is_directory(kSuite)) << kSuite;
  std::set<std::string> rejected_valid, accepted_invalid;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(kSuite)) {
    std::string name = entry.path().filename().string();
    std::u16string text = read_utf16(entry.path());
    for (bool decode : {false, true}) {
      JsonNode* root = create_object();
      ASSERT_NE(root, nullptr);
      std::int64_t position = -1;
      int code = parse_into(root, text.data(), static_cast<std::int64_t>(text.size()), decode, &position);
      EXPECT_LE(code, 0) << name;
      EXPECT_GE(code, kJsonBadToken) << name;
      if (code == kJsonOk) {
        EXPECT_EQ(position, 0) << name;
        // What was written must read back. (It need not come back the same:
        // a lone LF is written as \n, which reads as CR LF, and a blank inside
        // an invalid number token cuts the token.)
        round_trip(round_trip(text, decode, name), decode, name);
      } else {
        EXPECT_GE(position, 0) << name;
        EXPECT_LE(position, static_cast<std::int64_t>(text.size()) + 1) << name;
        EXPECT_EQ(child_count(root), 0) << name;
      }
      if (decode) {
        if (name.starts_with("y_") && code != kJsonOk) rejected_valid.insert(name);
        if (name.starts_with("n_") && code == kJsonOk) accepted_invalid.insert(name);
      }
      release(root);
    }
    ++files;
  }
  EXPECT_GT(files, 300);
  std::set<std::string> expected;
  for (const auto& [name, reason] : kRejectedValid) expected.insert(name);
  EXPECT_EQ(rejected_valid, expected);
  std::ostringstream list;
  for (const auto& name : accepted_invalid) list << name << ' ';
  std::cout << accepted_invalid.size() << " invalid files accepted (lenient by design): " << list.str() << "\n";
}

}  // namespace
}  // namespace yz
