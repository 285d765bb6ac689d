// The nesting bound of both JSON readings: a value at the bound reads, one level more does not,
// and a value nested far deeper is refused without exhausting the stack.
#include <gtest/gtest.h>

#include "base/strictjson.hpp"

namespace {

std::string arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

std::string objects(std::size_t depth) {
  std::string s;
  for (std::size_t i = 0; i < depth; ++i) s += R"({"k":)";
  s += "1";
  return s + std::string(depth, '}');
}

TEST(StrictJson, NestingPastTheBoundIsRefusedByBothReadings) {
  const std::size_t bound = strictjson::kMaxDepth;
  struct Case {
    std::string text;
    bool reads;
  };
  const std::vector<Case> cases = {
      {arrays(bound), true},
      {objects(bound), true},
      {"[" + objects(bound - 1) + "," + arrays(bound - 1) + "]", true},  // siblings do not add up
      {arrays(bound + 1), false},
      {objects(bound + 1), false},
      {R"({"a":[)" + objects(bound - 1) + "]}", false},
      {arrays(200000), false},
      {std::string(200000, '['), false},  // never closed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40) + " (" + std::to_string(c.text.size()) + " bytes)");
    bool too_deep = false;
    const nlohmann::json lenient = strictjson::parse_lenient(c.text, &too_deep);
    EXPECT_EQ(!lenient.is_discarded(), c.reads);
    EXPECT_EQ(too_deep, !c.reads);
    EXPECT_EQ(strictjson::parse(c.text).has_value(), c.reads);
    const auto any_repeat = [](const strictjson::KeyPath&, const std::string&) { return true; };
    EXPECT_EQ(strictjson::parse_with(c.text, any_repeat).has_value(), c.reads);
    if (c.reads) {
      EXPECT_EQ(lenient.dump(), nlohmann::json::parse(c.text).dump());
    }
  }
  // Not JSON at all is no depth problem.
  bool too_deep = true;
  EXPECT_TRUE(strictjson::parse_lenient("[1,", &too_deep).is_discarded());
  EXPECT_FALSE(too_deep);
  // A run of blanks between tokens reads as one: the same value, blanks in strings kept, and
  // blanks still part two numbers.
  EXPECT_EQ(strictjson::parse_lenient("[ \"a  \\\"  b\" ,\n\n\t 1 ]"), nlohmann::json::parse(R"(["a  \"  b",1])"));
  EXPECT_TRUE(strictjson::parse_lenient("[1 \n\n 2]").is_discarded());
  // The lenient reading stays lenient: a repeated key keeps its last value.
  EXPECT_EQ(strictjson::parse_lenient(R"({"a":1,"a":2})"), (nlohmann::json{{"a", 2}}));
}

}  // namespace

namespace {

// Where a text that is not JSON is refused, in lines and columns of the text as it was sent
// (runs of blanks count in full, a letter of several bytes as one column).
TEST(StrictJson, TheRefusedByteIsPlacedByLineAndColumn) {
  struct Case {
    std::string text;
    std::optional<std::pair<std::size_t, std::size_t>> at;
  };
  const std::vector<Case> cases = {
      {"<html>", std::pair{1, 1}},
      {"[1,]", std::pair{1, 4}},
      {"{\n    \"a\":   tru", std::pair{2, 15}},  // cut short: just past the end
      {"\"é\" x", std::pair{1, 5}},
      {"", std::pair{1, 1}},
      {"{\"a\": [1, 2]}", std::nullopt},
      {arrays(strictjson::kMaxDepth + 1), std::nullopt},  // only too deep
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    const auto at = strictjson::invalid_at(c.text);
    ASSERT_EQ(at.has_value(), c.at.has_value());
    if (at) {
      EXPECT_EQ(std::pair(at->line, at->column), *c.at);
    }
  }
}

}  // namespace

namespace {

// A list read element by element: the elements of an array as the texts each parses from, the
// same values a parse of the whole gives; anything that is not one array gives none.
TEST(StrictJson, ElementsOfAnArrayAreTheTextsOfItsValues) {
  const std::size_t bound = strictjson::kMaxDepth;
  struct Case {
    std::string text;
    std::optional<std::vector<std::string>> items;
  };
  using Items = std::vector<std::string>;
  const std::vector<Case> cases = {
      {"[]", Items{}},
      {" \n[ \t]\r\n", Items{}},
      {R"([1,"a",null,true,-2.5e3])", Items{"1", R"("a")", "null", "true", "-2.5e3"}},
      {"[ {\"a\": [1, 2]} ,\n\n [ ] ]", Items{R"({"a": [1, 2]})", "[ ]"}},
      // Brackets, commas and quotes inside strings are no structure.
      {R"(["],[", {"k]":"}\"{"}, "\\"])", Items{R"("],[")", R"({"k]":"}\"{"})", R"("\\")"}},
      // A byte-order mark, and a NUL byte ending the text, as the parsers take them.
      {"\xEF\xBB\xBF[7]", Items{"7"}},
      {std::string("[7]\0[8", 6), Items{"7"}},
      {std::string("[7,\0 8]", 7), std::nullopt},
      {"[" + arrays(bound - 1) + "]", Items{arrays(bound - 1)}},
      // No array, or not only one.
      {"", std::nullopt},
      {R"({"a":[1]})", std::nullopt},
      {"7", std::nullopt},
      {"[1,2", std::nullopt},
      {"[1,]", std::nullopt},
      {"[1 2]", std::nullopt},
      {"[\"open]", std::nullopt},
      {"[1] [2]", std::nullopt},
      {"[1],", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    const auto got = strictjson::elements(c.text);
    ASSERT_EQ(got.has_value(), c.items.has_value());
    if (!got) continue;
    EXPECT_EQ(Items(got->begin(), got->end()), *c.items);
    // Each element parses to the value it has in the whole.
    const nlohmann::json whole = strictjson::parse_lenient(c.text);
    ASSERT_TRUE(whole.is_array());
    ASSERT_EQ(whole.size(), got->size());
    for (std::size_t i = 0; i < got->size(); ++i) EXPECT_EQ(strictjson::parse_lenient((*got)[i]), whole[i]);
  }
}

// A list that keeps what it can: the elements before a break in the array, whole or not.
TEST(StrictJson, ElementsBeforeABreakAreKept) {
  using Items = std::vector<std::string>;
  struct Case {
    std::string text;
    std::optional<Items> items;
    bool whole = false;
  };
  const std::vector<Case> cases = {
      {"[1, {\"a\": 2}]", Items{"1", "{\"a\": 2}"}, true},
      {"[1, {\"a\": 2}, {\"b\"", Items{"1", "{\"a\": 2}"}},  // cut inside the third
      {"[1, {\"a\": 2},", Items{"1", "{\"a\": 2}"}},
      {"[{\"a\": 1} {\"b\": 2}, 3]", Items{"{\"a\": 1}"}},  // a comma missing
      {"[1, 2", Items{"1"}},                               // 2 may be the start of 20
      {"[1, 2] x", Items{"1", "2"}},                        // read to its bracket, not alone
      {"[\"cut", Items{}},
      // A NUL byte inside a string is no break: the element is kept for its parse to refuse,
      // and those after it stay. Outside strings it ends the text, as for the parsers.
      {std::string("[\"a\0b\", 2, \"\0\"]", 15), Items{std::string("\"a\0b\"", 5), "2", std::string("\"\0\"", 3)}, true},
      {std::string("[1, 2]\0x", 8), Items{"1", "2"}, true},
      {std::string("[1,\0 2]", 7), Items{"1"}},
      {"{\"a\": 1}", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto got = strictjson::elements_before_break(c.text);
    ASSERT_EQ(got.has_value(), c.items.has_value());
    if (!got) continue;
    EXPECT_EQ(Items(got->items.begin(), got->items.end()), *c.items);
    EXPECT_EQ(got->whole, c.whole);
  }
  // An object the members' text ends inside is kept apart, to its end, for such a reader.
  const auto m = strictjson::members(R"({"on": true, "list": [1, {"a": 2}, {"b")");
  ASSERT_TRUE(m);
  ASSERT_EQ(m->items.size(), 1u);
  ASSERT_TRUE(m->cut);
  EXPECT_EQ(m->cut->key, "list");
  EXPECT_EQ(m->cut->value, R"([1, {"a": 2}, {"b")");
  EXPECT_FALSE(strictjson::members(R"({"on": true, "n": 12)")->cut);  // a word cut short is no list
}

}  // namespace
