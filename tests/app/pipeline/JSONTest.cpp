// The newer road's JSON view reads the middleware's bodies itself: what it
// accepts, what it refuses and what it makes of texts and numbers.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "core/JSON.h"

namespace lumidor {
namespace {

// Feeds literal bodies to JSON::parse and checks the handles it returns through their lookups,
// conversions and rawString(). Most tests walk a table of cases and stream the body into the
// failure message, so a failing row names itself. The later tests turn to how long handles live,
// reading from several threads, very deep nesting and the walk over members. No test shares state
// with another, so they can run in any order.
TEST(JSONView, RefusesWhatIsNotOneJSONValue) {
  // The last body passes its length, 7, because it holds a NUL byte: built from the bare literal
  // it would end at "[1," and be refused merely for being cut short.
  const std::vector<std::string> bodies = {
      "",
      "   ",
      "{",
      "[1,]",
      R"({"a":1,})",
      "{a:1}",
      R"({"a" 1})",
      R"(["a":1])",
      "{}}",
      "[1] 2",
      "01",
      "1.",
      ".5",
      "-",
      "1e",
      "+1",
      "tru",
      "nul",
      "NaN",
      "1e999",
      R"("abc)",
      R"("\x")",
      R"("\u12")",
      R"("\uD800")",          // a high surrogate alone
      R"("\uD800\u0041")",    // followed by no low one
      R"("\uDC00")",          // a low surrogate alone
      "\"a\tb\"",             // a raw control character
      "\"\xC0\xAF\"",         // an overlong encoding
      "\"\xED\xA0\x80\"",     // a surrogate written as UTF-8
      "\"\xF4\x90\x80\x80\"", // past U+10FFFF
      "\"\xE2\x82\"",         // a sequence cut short
      "\"\x80\"",             // a lone continuation byte
      std::string("[1,\0 2]", 7),
  };
  for (const auto& body : bodies) {
    std::string error;
    EXPECT_FALSE(JSON::parse(body, &error)) << body;
    EXPECT_NE(error.find("not JSON"), std::string::npos) << body << ": " << error;
  }
}

TEST(JSONView, ReadsValuesAndWritesThemBackCompact) {
  struct Case {
    std::string body, written;
  };
  const std::vector<Case> cases = {
      {" [1, -2, 3.5, true, false, null, \"x\"] \n", R"([1,-2,3.5,true,false,null,"x"])"},
      {R"({"a":{"b":[{},[]]},"c":"d"})", R"({"a":{"b":[{},[]]},"c":"d"})"},
      {"\t{ \"k\" : [ [ ] , { } ] }\r\n", R"({"k":[[],{}]})"},
      {R"("quote\" slash\\ tab\t")", R"("quote\" slash\\ tab\t")"},
      {R"("\u0001")", R"("\u0001")"},
      {"42", "42"},
      {"null", "null"},
  };
  for (const auto& c : cases) {
    auto json = JSON::parse(c.body);
    ASSERT_TRUE(json) << c.body;
    EXPECT_EQ(json->rawString(), c.written) << c.body;
    // What it writes reads back the same.
    auto again = JSON::parse(json->rawString());
    ASSERT_TRUE(again) << c.written;
    EXPECT_EQ(again->rawString(), c.written);
  }
  auto nested = JSON::parse(R"({"a":[{"b":[1,2]},3]})");
  ASSERT_TRUE(nested);
  // rawString() on a nested handle writes that value alone, not the document around it.
  EXPECT_EQ((*nested)["a"][0].rawString(), R"({"b":[1,2]})");
  EXPECT_EQ((*nested)["a"][1].rawString(), "3");
  EXPECT_EQ(JSON().rawString(), "null");
}

TEST(JSONView, UnescapesTextsAndKeys) {
  auto json = JSON::parse(R"({"a\u0062":"q\"b\\s\/n\ne\u00e9\ud83d\ude00","plain":"caf)" "\xC3\xA9" R"("})");
  ASSERT_TRUE(json);
  EXPECT_EQ((*json)["ab"].string(), "q\"b\\s/n\ne\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ((*json)["plain"].string(), "caf\xC3\xA9");
  // Keys are matched in their unescaped form, so the spelling with the escape finds nothing.
  EXPECT_FALSE((*json)["a\\u0062"].exists());
  auto nul = JSON::parse(R"("a\u0000b")");
  ASSERT_TRUE(nul);
  // The explicit length keeps the NUL and the "b" after it in the expected text.
  EXPECT_EQ(nul->string(), std::string("a\0b", 3));
}

TEST(JSONView, NumbersKeepTheirExactValueWhereTheyCan) {
  struct Case {
    std::string body;
    std::optional<std::int64_t> integer;
    double real;
    std::string text;
  };
  // int64() is empty beyond the 64-bit range and cuts fractions toward zero, so -2.75 gives -2. As
  // doubles, 9223372036854775807 and 9223372036854775808 are the same number; only the integer and
  // the text tell those rows apart. An exponent too small for a double, 1e-400, reads as 0,
  // whereas 1e999 is refused.
  const std::vector<Case> cases = {
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max(), 9223372036854775807.0, "9223372036854775807"},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min(), -9223372036854775808.0,
       "-9223372036854775808"},
      {"9223372036854775808", std::nullopt, 9223372036854775808.0, "9223372036854775808"},
      {"1e2", 100, 100.0, "100"},
      {"-0", 0, 0.0, "0"},
      {"2.75", 2, 2.75, "2.75"},
      {"-2.75", -2, -2.75, "-2.75"},
      {"1e-400", 0, 0.0, "0"},
      {"123456789012", 123456789012, 123456789012.0, "123456789012"},
  };
  for (const auto& c : cases) {
    auto json = JSON::parse(c.body);
    ASSERT_TRUE(json) << c.body;
    EXPECT_EQ(json->type(), JSON::Type::number) << c.body;
    EXPECT_EQ(json->int64(), c.integer) << c.body;
    EXPECT_DOUBLE_EQ(*json->number(), c.real) << c.body;
    EXPECT_EQ(json->stringValue(), c.text) << c.body;
  }
}

TEST(JSONView, AKeyWrittenTwiceReadsAsItsLastValue) {
  auto json = JSON::parse(R"({"a":1,"b":{"a":5},"a":2})");
  ASSERT_TRUE(json);
  EXPECT_EQ((*json)["a"].intValue(), 2);
  // The nested "a" belongs to another object and neither replaces nor hides the outer one.
  EXPECT_EQ((*json)["b"]["a"].intValue(), 5);
  EXPECT_TRUE(json->has("b"));
  EXPECT_FALSE(json->has("c"));
}

TEST(JSONView, AViewOutlivesTheDocumentItCameFrom) {
  JSON inner;
  std::vector<JSON> elements;
  {
    auto json = JSON::parse(R"({"list":[{"name":"One"},{"name":"Two"}]})");
    ASSERT_TRUE(json);
    inner = (*json)["list"][1];
    elements = (*json)["list"].arrayValue();
  }
  EXPECT_EQ(inner["name"].string(), "Two");
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_EQ(elements[0]["name"].string(), "One");
  // A lookup of the wrong kind, an index into an object or a key into a string, yields a value
  // that does not exist, so lookups can be chained without checking each step.
  EXPECT_FALSE(elements[0][0].exists());
  EXPECT_FALSE(elements[0]["name"]["x"].exists());
}

// A handle of its own reads what the value reads, keeps the document alive
// after every other handle is gone, and threads read one document side by
// side through handles of their own.
TEST(JSONView, AHandleOfItsOwnReadsTheSameAndKeepsTheDocument) {
  std::string text = "[";
  for (int i = 0; i < 2000; ++i) text += (i ? "," : "") + std::string(R"({"n":)") + std::to_string(i) + "}";
  text += "]";
  std::vector<JSON> own;
  {
    auto json = JSON::parse(text);
    ASSERT_TRUE(json);
    const auto elements = json->arrayValue();
    ASSERT_EQ(elements.size(), 2000u);
    for (const JSON& element : elements) own.push_back(element.ownHandle());
    // Taking a handle of a missing value leaves it missing.
    EXPECT_FALSE(JSON()["x"].ownHandle().exists());
  }
  // One slot per thread, read only after the joins, so the sums need no lock.
  std::vector<std::int64_t> sums(4, 0);
  std::vector<std::thread> readers;
  for (std::size_t part = 0; part < sums.size(); ++part) {
    readers.emplace_back([&own, &sums, part] {
      // The stride must equal the number of slots: part 1 reads elements 1, 5, 9 and so on, and
      // together the four parts cover each element once.
      for (std::size_t i = part; i < own.size(); i += 4) sums[part] += own[i].ownHandle()["n"].intValue();
    });
  }
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(sums[0] + sums[1] + sums[2] + sums[3], 1999 * 2000 / 2);
  EXPECT_EQ(own[1234]["n"].int64(), 1234);
}

TEST(JSONView, DeepNestingNeitherOverflowsNorIsMisread) {
  const std::size_t depth = 100000;
  const std::string open(depth, '['), close(depth, ']');
  auto json = JSON::parse(open + "7" + close);
  ASSERT_TRUE(json);
  JSON node = *json;
  // Five steps down still leave 99995 arrays around the 7, so the node must be an array.
  for (int i = 0; i < 5; ++i) node = node[0];
  EXPECT_EQ(node.type(), JSON::Type::array);
  // One closing bracket too few leaves the outermost array open.
  EXPECT_FALSE(JSON::parse(open + "7" + close.substr(1)));
  EXPECT_FALSE(JSON::parse(open));
}

TEST(JSONView, DepthMembersAndIntegers) {
  struct Case {
    const char* body;
    std::size_t depth;
  };
  // A scalar or an empty container counts 1, and each container adds one to its deepest child. In
  // the last row the object, the list, its first element, "genres" and "x" make 5.
  for (const Case& c : {Case{"7", 1}, Case{"[]", 1}, Case{"{}", 1}, Case{"[7]", 2}, Case{R"({"a":1})", 2},
                        Case{R"({"a":{}})", 2}, Case{R"({"a":{"b":[1]},"c":2})", 4}, Case{R"([[],[[3]],1])", 4},
                        Case{R"({"list":[{"id":1,"genres":["x"]},{"id":2}]})", 5}}) {
    auto json = JSON::parse(c.body);
    ASSERT_TRUE(json) << c.body;
    EXPECT_EQ(json->depth(), c.depth) << c.body;
  }
  const std::string deep = std::string(600, '[') + std::string(600, ']');
  EXPECT_EQ(JSON::parse(deep)->depth(), 600u);

  auto object = JSON::parse(R"({"a":1,"b":{"c":[2]},"a":"x"})");
  ASSERT_TRUE(object);
  std::vector<std::string> seen;
  // The walk reports a repeated key each time it is written, in document order, unlike a lookup by
  // key, which gives the last value.
  object->forEachMember([&seen](std::string_view key, const JSON& value) {
    seen.push_back(std::string(key) + "=" + value.rawString());
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"a=1", R"(b={"c":[2]})", R"(a="x")"}));
  seen.clear();
  (*object)["b"]["c"].forEachMember([&seen](std::string_view key, const JSON&) { seen.push_back(std::string(key)); });
  EXPECT_TRUE(seen.empty()) << "an array has no members";

  // isInteger() goes by spelling as well as range: 1e2 is refused here although int64() reads it
  // as 100.
  for (const char* integer : {"1", "-0", "-9223372036854775808"}) EXPECT_TRUE(JSON::parse(integer)->isInteger()) << integer;
  for (const char* other : {"1.0", "1e2", "18446744073709551615", R"("1")", "true"}) {
    EXPECT_FALSE(JSON::parse(other)->isInteger()) << other;
  }
}

}  // namespace
}  // namespace lumidor
