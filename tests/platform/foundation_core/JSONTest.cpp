/*
 * Pins down reading and writing of JSON through the dynamic value type Any. Parsing is checked for
 * its error code, the kinds of numbers, key order and the nesting limit; writing for compact and
 * pretty text and for values it must refuse. Further tests cover conversion to and from the
 * nlohmann library's documents, a tagged form that can also carry bytes, and Base64. Many checks
 * look at the kind as well as the value, because Any's own equality treats 1 and 1.0 as equal.
 */
#include <gtest/gtest.h>

#include "platform/security/Digest.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/base/CocoaError.h"
#include "platform/foundation/JSON.h"

namespace platform::foundation {
namespace {

using base::Any;
using base::Array;
using base::Dictionary;

TEST(JSONTest, ParseFailuresReport3840) {
  // Well-formed text, so depth is the one reason it can be refused.
  const std::string deep = std::string(600, '[') + std::string(600, ']');
  // Besides plain syntax errors, the list holds valid JSON that is refused by default, namely the
  // bare string, number and null, and a string with a byte that is not UTF-8.
  const char* cases[] = {"",          "   ",      "{",  "{\"a\":1,}", "[1 2]",       "{\"a\":1} x", "{'a':1}",
                         "[\"\\x\"]", "\"bare\"", "42", "null",       "[1] // note", "[\"\xff\"]"};
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    base::ErrorPtr error;
    EXPECT_FALSE(JSONSerialization::parse(text, &error));
    // Fatal, as the checks below read from the error.
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain(), base::kCocoaErrorDomain);
    EXPECT_EQ(error->code(), 3840);
    EXPECT_TRUE(error->hasLocalizedDescription());
    EXPECT_FALSE(error->userInfo()[base::kDebugDescriptionErrorKey].stringValue().empty());
  }
  base::ErrorPtr error;
  EXPECT_FALSE(JSONSerialization::parse(deep, &error));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), 3840);
  EXPECT_FALSE(JSONSerialization::parse("{", nullptr));  // no out-parameter
}

TEST(JSONTest, FragmentsOnlyWhenAllowed) {
  JSONSerialization::ReadingOptions fragments;
  fragments.allowFragments = true;
  EXPECT_EQ(JSONSerialization::parse("\"bare\"", nullptr, fragments), Any("bare"));
  EXPECT_EQ(JSONSerialization::parse(" 42 ", nullptr, fragments), Any(42));
  auto null = JSONSerialization::parse("null", nullptr, fragments);
  // Checks that a result is present at all: a parsed null is a success holding a null value, while
  // failure gives no result.
  ASSERT_TRUE(null);
  EXPECT_TRUE(null->isNull());
}

TEST(JSONTest, KeepsKindsAndKeyOrder) {
  auto v = JSONSerialization::parse(
      R"({"z":1,"a":1.0,"m":true,"b":"t\/x","k":null,"n":[1,2.5,false],"big":18446744073709551615,"neg":-9223372036854775808})");
  ASSERT_TRUE(v);
  // Refers into v, so v has to stay alive for as long as d is used.
  const Dictionary& d = *v->getDictionary();
  EXPECT_EQ(d.keys(), (std::vector<std::string>{"z", "a", "m", "b", "k", "n", "big", "neg"}));
  EXPECT_TRUE(d["z"].isInt());
  EXPECT_TRUE(d["a"].isDouble());
  EXPECT_TRUE(d["m"].isBool());
  EXPECT_EQ(d["b"], Any("t/x"));
  EXPECT_TRUE(d.contains("k"));
  EXPECT_TRUE(d["k"].isNull());
  EXPECT_TRUE(d["n"][0].isInt());
  EXPECT_TRUE(d["n"][1].isDouble());
  EXPECT_TRUE(d["n"][2].isBool());
  EXPECT_TRUE(d["big"].isDouble());  // beyond the signed range: kept as a magnitude
  // The lowest signed 64-bit value still fits, so unlike "big" it remains an integer.
  EXPECT_EQ(*d["neg"].getInt(), std::numeric_limits<std::int64_t>::min());

  // And back: the same kinds and order come out.
  EXPECT_EQ(JSONSerialization::write(Any(Dictionary{{"z", 1}, {"a", 1.0}, {"m", true}, {"n", Array{2.5, "x"}}})),
            R"({"z":1,"a":1.0,"m":true,"n":[2.5,"x"]})");
}

// Same kinds, same values, same key order all the way down (Any's own ==
// compares numbers across kinds and dictionaries without order).
bool sameExactly(const Any& a, const Any& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Any::Kind::Int: return *a.getInt() == *b.getInt();
    // Compares the bits, so 0.0 and -0.0 count as different although == calls them equal.
    case Any::Kind::Double: return std::memcmp(a.getDouble(), b.getDouble(), sizeof(double)) == 0;
    case Any::Kind::Array: {
      const Array &x = *a.getArray(), &y = *b.getArray();
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i)
        if (!sameExactly(x[i], y[i])) return false;
      return true;
    }
    case Any::Kind::Dictionary: {
      const Dictionary &x = *a.getDictionary(), &y = *b.getDictionary();
      // The key lists are in order, so this one comparison covers both which keys exist and their
      // sequence. After it, looking up a key of x in y is sure to find something.
      if (x.keys() != y.keys()) return false;
      for (const auto& [key, value] : x)
        if (!sameExactly(value, y[key])) return false;
      return true;
    }
    // The kinds are equal by now, so Any's looser comparison across kinds can't come into play.
    default: return a == b;
  }
}

TEST(JSONTest, NumbersTextsAndKeysReadExactly) {
  struct Case {
    const char* text;
    Any expected;
  };
  // Two to the power of 63, one more than the largest signed 64-bit integer and exact as a double.
  const double two63 = 9223372036854775808.0;
  // The form of a number decides its kind: "0" is an integer, while "1.0" and "1e2" are reals even
  // though their values are whole. An integer beyond the signed range becomes a real too. For a
  // repeated key, {"a":1,"b":2,"a":3} keeps the order a, b and gives a the value 3.
  const Case cases[] = {
      {"[0]", Any(0)},
      {"[-0]", Any(0)},  // an integer, not a negative real
      {"[-0.0]", Any(-0.0)},
      {"[9223372036854775807]", Any(std::numeric_limits<std::int64_t>::max())},
      {"[9223372036854775808]", Any(two63)},  // past the signed range: a real
      {"[18446744073709551615]", Any(18446744073709551615.0)},
      {"[18446744073709551616]", Any(18446744073709551616.0)},  // past the unsigned range too
      {"[-9223372036854775808]", Any(std::numeric_limits<std::int64_t>::min())},
      {"[-9223372036854775809]", Any(-9223372036854775809.0)},
      {"[1.0]", Any(1.0)},
      {"[1e2]", Any(100.0)},
      {"[1E-2]", Any(0.01)},
      {"[0.1]", Any(0.1)},
      {"[1.7976931348623157e308]", Any(1.7976931348623157e308)},
      {"[4.9e-324]", Any(4.9e-324)},
      {R"(["\u00e9"])", Any("\u00e9")},
      {R"(["\ud83d\ude00"])", Any("\U0001F600")},  // a surrogate pair is one code point
      {R"(["a\u0000b"])", Any(std::string("a\0b", 3))},
      {R"(["\n\t\"\\\/\b\f\r"])", Any("\n\t\"\\/\b\f\r")},
      {"[\"\u00e9t\u00e9\"]", Any("\u00e9t\u00e9")},  // raw UTF-8 as it is
      {R"({"a":1,"b":2,"a":3})", Any(Dictionary{{"a", 3}, {"b", 2}})},  // first place, last value
      {R"({"a":{"x":1},"b":null,"a":[2]})", Any(Dictionary{{"a", Array{2}}, {"b", Any()}})},
      {R"({"":"empty key","k":{}})", Any(Dictionary{{"", "empty key"}, {"k", Dictionary{}}})},
      {R"([[true,false,null,[],{}]])", Any(Array{true, false, Any(), Array{}, Dictionary{}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto v = JSONSerialization::parse(c.text);
    ASSERT_TRUE(v);
    // Rows wrap a single value in an array because a bare one would not parse; the wrapper is
    // taken off before comparing. Object rows are compared whole.
    const Any& read = v->isArray() ? (*v)[std::size_t{0}] : *v;
    EXPECT_TRUE(sameExactly(read, c.expected)) << JSONSerialization::write(*v);
    // And exactly as converting the library's document gives it.
    EXPECT_TRUE(sameExactly(*v, JSONSerialization::fromJson(nlohmann::ordered_json::parse(c.text))));
  }
  // Three groups: reals too large for a double, halves of a surrogate pair standing alone, and
  // number forms that JSON's grammar doesn't allow.
  for (const char* bad : {"[1e400]", "[-1e400]", R"(["\ud83d"])", R"(["\udc00x"])", "[01]", "[1.]", "[.5]", "[+1]"}) {
    SCOPED_TRACE(bad);
    base::ErrorPtr error;
    EXPECT_FALSE(JSONSerialization::parse(bad, &error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), 3840);
  }
}

TEST(JSONTest, NestingLimitCountsEveryValue) {
  // Wraps the inner text in that many arrays: nested(2, "1") is "[[1]]".
  auto nested = [](int levels, const std::string& inner) {
    return std::string(static_cast<std::size_t>(levels), '[') + inner +
           std::string(static_cast<std::size_t>(levels), ']');
  };
  const int limit = JSONSerialization::kMaxDepth;
  struct Case {
    std::string text;
    bool reads;
  };
  // Scalars count as a level too. With limit - 1 arrays around a 1, the number sits exactly on the
  // limit and reads; one more array pushes it over. An empty innermost array has nothing below it,
  // so the full number of arrays is allowed.
  const Case cases[] = {
      {nested(limit, ""), true},
      {nested(limit + 1, ""), false},
      {nested(limit - 1, "1"), true},
      {nested(limit, "1"), false},  // the number is one level below the last array
      {nested(limit - 1, "{}"), true},
      {nested(limit, "{}"), false},
      // A repeated key replaces the deep value before the depth counts.
      {R"({"a":)" + nested(limit + 10, "") + R"(,"a":1})", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.size());
    base::ErrorPtr error;
    auto v = JSONSerialization::parse(c.text, &error);
    EXPECT_EQ(static_cast<bool>(v), c.reads);
    // A row that reads has no error to inspect.
    if (c.reads) continue;
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->userInfo()[base::kDebugDescriptionErrorKey].stringValue(),
              "Too many nested arrays or dictionaries.");
  }
  // A syntax error anywhere is reported before the depth.
  base::ErrorPtr error;
  // The text is both too deep and followed by a stray "x", so the message shows which check came
  // first.
  EXPECT_FALSE(JSONSerialization::parse(nested(limit + 10, "") + "x", &error));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), 3840);
  EXPECT_NE(error->userInfo()[base::kDebugDescriptionErrorKey].stringValue(),
            "Too many nested arrays or dictionaries.");
  // So is a fragment that is not allowed; allowed, it reads.
  JSONSerialization::ReadingOptions fragments;
  fragments.allowFragments = true;
  EXPECT_EQ(JSONSerialization::parse("7", nullptr, fragments), Any(7));
  EXPECT_FALSE(JSONSerialization::parse("7", &error));
}

// The pretty form has two spaces per level, a space on both sides of the colon and empty
// containers kept on one line.
TEST(JSONTest, WritesPrettyLikeThePlatform) {
  Any v(Dictionary{{"name", "Ann \"A\" / B"},
                   {"list", Array{1, Dictionary{{"k", Any()}}}},
                   {"empty", Array{}},
                   {"none", Dictionary{}}});
  EXPECT_EQ(JSONSerialization::write(v, true),
            "{\n"
            "  \"name\" : \"Ann \\\"A\\\" \\/ B\",\n"
            "  \"list\" : [\n"
            "    1,\n"
            "    {\n"
            "      \"k\" : null\n"
            "    }\n"
            "  ],\n"
            "  \"empty\" : [],\n"
            "  \"none\" : {}\n"
            "}");
  JSONSerialization::WritingOptions o;
  o.sortedKeys = true;
  // Slashes are written as "\/" unless this is turned off, as the pretty text above shows.
  o.escapeSlashes = false;
  EXPECT_EQ(JSONSerialization::write(Any(Dictionary{{"b", "x/y"}, {"a", 1}}), o), R"({"a":1,"b":"x/y"})");
  EXPECT_EQ(JSONSerialization::write(Any("tab\tline\n\x01")), "\"tab\\tline\\n\\u0001\"");
}

TEST(JSONTest, RoundTripOfWrittenText) {
  Any v(Array{Dictionary{{"\u00e9t\u00e9", "\u2603 snow"}, {"r", 0.1}, {"e", 1e300}, {"i", -7}}, "a/b", Any(), false});
  // The added whitespace of the pretty form must not change what is read back.
  for (bool pretty : {false, true}) {
    auto back = JSONSerialization::parse(JSONSerialization::write(v, pretty));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, v);
    EXPECT_EQ(*(*back)[0]["r"].getDouble(), 0.1);  // shortest text still reads back exactly
  }
}

TEST(JSONTest, WriteRefusesValuesWithoutJSONForm) {
  // Bytes, a NaN, an infinity and an opaque object have no JSON form. Two of them sit inside a
  // container, so the writer has to look below the top.
  const Any cases[] = {Any(Any::Data{1, 2}), Any(Array{std::nan("")}),
                       Any(Dictionary{{"x", std::numeric_limits<double>::infinity()}}),
                       Any::object(std::make_shared<int>(3))};
  for (const Any& v : cases) {
    base::ErrorPtr error;
    EXPECT_EQ(JSONSerialization::write(v, false, &error), "");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain(), base::kCocoaErrorDomain);
    EXPECT_EQ(error->code(), base::kPropertyListWriteInvalidError);
    // The value is wrapped in an array because a bare top-level value is not a valid object
    // anyway; this way the refusal is due to the value itself.
    EXPECT_FALSE(JSONSerialization::isValidJSONObject(Any(Array{v})));
  }
  EXPECT_TRUE(JSONSerialization::isValidJSONObject(Any(Dictionary{{"a", Array{1, "b", Any()}}})));
  EXPECT_FALSE(JSONSerialization::isValidJSONObject(Any("bare")));
}

TEST(JSONTest, LibraryConvertersKeepOrderAndKinds) {
  Any v(Dictionary{{"b", 1}, {"a", Array{2.0, true, "s", Any()}}});
  nlohmann::ordered_json ordered = JSONSerialization::toOrderedJson(v);
  EXPECT_EQ(ordered.dump(), R"({"b":1,"a":[2.0,true,"s",null]})");
  EXPECT_EQ(JSONSerialization::fromJson(ordered).getDictionary()->keys(), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(JSONSerialization::fromJson(ordered), v);

  // The library's plain json type sorts its keys, so "a" now comes before "b". Integers and reals
  // remain distinct all the same.
  nlohmann::json plain = JSONSerialization::toJson(v);
  EXPECT_EQ(plain.dump(), R"({"a":[2.0,true,"s",null],"b":1})");
  Any back = JSONSerialization::fromJson(plain);
  EXPECT_TRUE(back["b"].isInt());
  EXPECT_TRUE(back["a"][0].isDouble());
  // Conversion turns bytes into null, where writing the same value as text is an error.
  EXPECT_TRUE(JSONSerialization::toOrderedJson(Any(Any::Data{1})).is_null());
}

TEST(JSONTest, OurFilesKeepBytesAndDollarKeys) {
  Any v(Dictionary{{"$data", "not bytes"}, {"$$x", 1}, {"blob", Any::Data{0, 255, 7}}, {"list", Array{Any::Data{}}}});
  auto json = propertylist::toJson(v);
  // Bytes are stored as an object with the single key "$data", so real keys starting with "$" get
  // one more: "$data" becomes "$$data" and "$$x" becomes "$$$x". Reading takes one off again. The
  // bytes 0, 255, 7 are "AP8H" in Base64.
  EXPECT_EQ(json.dump(), R"({"$$data":"not bytes","$$$x":1,"blob":{"$data":"AP8H"},"list":[{"$data":""}]})");
  Any back = propertylist::fromJson(json);
  EXPECT_EQ(back, v);
  EXPECT_EQ(back.getDictionary()->keys(), (std::vector<std::string>{"$data", "$$x", "blob", "list"}));
  // A malformed byte tag reads as nothing rather than failing the whole value.
  EXPECT_TRUE(propertylist::fromJson(nlohmann::ordered_json::parse(R"({"$data":"!!"})")).isNull());
}

TEST(Base64Test, EncodesAndDecodes) {
  struct Case {
    Any::Data bytes;
    const char* text;
  };
  // Three bytes make four characters, so one leftover byte ends in two "=" and two leftover bytes
  // in one. The last row reaches "+" and "/", the two characters of the standard alphabet that are
  // neither letters nor digits.
  const Case cases[] = {{{}, ""},
                        {{'f'}, "Zg=="},
                        {{'f', 'o'}, "Zm8="},
                        {{'f', 'o', 'o'}, "Zm9v"},
                        {{'f', 'o', 'o', 'b'}, "Zm9vYg=="},
                        {{0xfb, 0xff}, "+/8="}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(security::base64Encode(c.bytes), c.text);
    EXPECT_EQ(security::base64Decode(c.text), c.bytes);
  }
  // "!" is outside the alphabet, so the valid characters before it don't count. The single
  // character below carries six bits, too few for a byte.
  EXPECT_FALSE(security::base64Decode("Zm9v!"));
  EXPECT_FALSE(security::base64Decode("Z"));
}

}  // namespace
}  // namespace platform::foundation
