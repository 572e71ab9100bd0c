// Dynamic values, the string-to-number reads the app relies on, and errors.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/Any.h"
#include "platform/base/Coerce.h"
#include "platform/base/Error.h"

namespace platform::base {
namespace {

// Leading white space is skipped, then a sign and digits are read up to the first other character;
// without digits the result is 0. A sign must touch its digits, so `- 5` gives 0. Values out of
// range stop at the nearest limit instead of wrapping: 2147483648 fits the 64-bit read but is one
// too many for int, which gives its maximum.
TEST(CoerceTest, IntegerReadsLeadingNumberOnly) {
  struct Case {
    const char* text;
    std::int64_t integer;
    int int32;
  };
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  const Case cases[] = {
      {"7abc", 7, 7},
      {"  -12x", -12, -12},
      {"abc", 0, 0},
      {"", 0, 0},
      {"+42", 42, 42},
      {"\t\n 5", 5, 5},
      {"- 5", 0, 0},
      {"3.9", 3, 3},
      {"9223372036854775807", kMax, std::numeric_limits<int>::max()},
      {"9223372036854775808", kMax, std::numeric_limits<int>::max()},
      {"99999999999999999999999", kMax, std::numeric_limits<int>::max()},
      {"-9223372036854775808", kMin, std::numeric_limits<int>::min()},
      {"-99999999999999999999999", kMin, std::numeric_limits<int>::min()},
      {"2147483648", 2147483648LL, std::numeric_limits<int>::max()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(coerce::integerValue(c.text), c.integer);
    EXPECT_EQ(coerce::intValue(c.text), c.int32);
    // A text held in an Any is read by the same rules.
    EXPECT_EQ(Any(c.text).intValue(), c.integer);
  }
}

// The longest decimal number at the start counts. An exponent without digits is left out, so `1e`
// is 1. Unlike strtod, words such as `inf` and hexadecimal are not understood: `0x10` stops after
// its first 0.
TEST(CoerceTest, DoubleReadsDecimalPrefix) {
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {{"1.5kg", 1.5}, {" -2e3x", -2000.0}, {"1e", 1.0},   {".5", 0.5},
                        {"abc", 0.0},   {"inf", 0.0},        {"0x10", 0.0}, {"", 0.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_DOUBLE_EQ(coerce::doubleValue(c.text), c.value);
  }
}

// The first character that matters decides: after white space, a sign and zeros, a digit from 1 to
// 9 or a Y or T in either case means true. So ` 007` is true through its 7, while `00` runs out of
// characters and is false.
TEST(CoerceTest, BoolValue) {
  struct Case {
    const char* text;
    bool value;
  };
  const Case cases[] = {{"Y", true},      {"yes", true}, {"t", true},   {"TRUE", true}, {"2", true},
                        {" 007", true},   {"-1", true},  {"0", false},  {"00", false},  {"no", false},
                        {"false", false}, {"", false},   {"  ", false}, {"N", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(coerce::boolValue(c.text), c.value);
    EXPECT_EQ(Any(c.text).boolValue(), c.value);
  }
}

// A bool takes part as 1 or 0, and null equals only null, not zero.
TEST(AnyTest, NumbersCompareByValueAcrossKinds) {
  EXPECT_EQ(Any(1), Any(1.0));
  EXPECT_EQ(Any(true), Any(1));
  EXPECT_EQ(Any(false), Any(0.0));
  EXPECT_NE(Any(1), Any(1.5));
  EXPECT_NE(Any(1), Any("1"));  // a text is never equal to a number
  EXPECT_NE(Any(), Any(0));
  EXPECT_EQ(Any(), Any(nullptr));
  // Kinds are kept even though values compare equal.
  EXPECT_TRUE(Any(3).isInt());
  EXPECT_TRUE(Any(3.0).isDouble());
}

TEST(AnyTest, CoercingReadsOfEachKind) {
  // Fractions are cut towards zero, so -2.9 gives -2 and not -3.
  EXPECT_EQ(Any(2.9).intValue(), 2);
  EXPECT_EQ(Any(-2.9).intValue(), -2);
  // Stops at the limit; a plain cast of a double this large would be undefined.
  EXPECT_EQ(Any(1e30).intValue(), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(Any(3.0).stringValue(), "3");
  EXPECT_EQ(Any(1.5).stringValue(), "1.5");
  EXPECT_EQ(Any(true).stringValue(), "1");
  EXPECT_EQ(Any(Array{1}).intValue(), 0);
  EXPECT_EQ(Any(Array{1}).stringValue(), "");
  // An index past the end, or a key asked of something that isn't a dictionary, gives null, so
  // nested reads can be chained without a check at each step.
  EXPECT_TRUE(Any(Array{1})[5].isNull());
  EXPECT_TRUE(Any(7)["key"].isNull());
}

TEST(DictionaryTest, KeepsInsertionOrderAndReplacesInPlace) {
  Dictionary d{{"b", 1}, {"a", 2}, {"c", 3}};
  d.set("a", "two");
  // On a dictionary that isn't const, the brackets add a missing key at the end.
  d["d"] = 4;
  EXPECT_EQ(d.keys(), (std::vector<std::string>{"b", "a", "c", "d"}));
  EXPECT_EQ(d["a"], Any("two"));
  EXPECT_TRUE(d.erase("b"));
  EXPECT_FALSE(d.erase("b"));
  d.set("b", 5);  // a removed key comes back at the end
  EXPECT_EQ(d.keys(), (std::vector<std::string>{"a", "c", "d", "b"}));
  // Read through a const view because the brackets would otherwise add the key, and the contains()
  // check below would then fail.
  EXPECT_TRUE(std::as_const(d)["missing"].isNull());
  EXPECT_FALSE(d.contains("missing"));

  Dictionary other{{"c", 30}, {"e", 50}};
  // The other side wins for a key in both: c becomes 30 but keeps its place, and e is new and goes
  // to the end.
  d.merge(other);
  EXPECT_EQ(d.keys(), (std::vector<std::string>{"a", "c", "d", "b", "e"}));
  EXPECT_EQ(d["c"], Any(30));
}

// Entries made in place hold what set() would have stored: a text read as
// a view owns its copy, numbers keep their kind.
TEST(DictionaryTest, EntriesMadeInPlaceHoldTheirOwnValues) {
  std::string text = "a text longer than the short-string buffer";
  Dictionary d;
  d.reserve(4);
  d.emplaceNew("text", std::string_view(text));
  // This view has no data pointer at all; it must still be stored as an empty text, not as null.
  d.emplaceNew("empty", std::string_view());
  d.emplaceNew("count", 7LL);
  d.emplaceNew("shared", Any(Array{"x"}));
  // Overwrites the source. An entry that only pointed at it would now read as dashes.
  text.assign(text.size(), '-');
  EXPECT_EQ(d.keys(), (std::vector<std::string>{"text", "empty", "count", "shared"}));
  EXPECT_EQ(*d["text"].getString(), "a text longer than the short-string buffer");
  ASSERT_NE(d["empty"].getString(), nullptr);
  EXPECT_EQ(*d["empty"].getString(), "");
  ASSERT_NE(d["count"].getInt(), nullptr);
  EXPECT_EQ(*d["count"].getInt(), 7);
  EXPECT_EQ(d["shared"], Any(Array{"x"}));
}

TEST(DictionaryTest, EqualityIgnoresOrderAndIsDeep) {
  Dictionary a{{"x", 1}, {"y", Dictionary{{"z", Array{1, "t"}}}}};
  // Holds 1.0 where the first has 1, so comparing numbers by value has to work inside nested
  // containers too.
  Dictionary b{{"y", Dictionary{{"z", Array{1.0, "t"}}}}, {"x", 1}};
  EXPECT_EQ(a, b);
  b.set("x", 2);
  EXPECT_FALSE(a == b);
  // Values are copied, not shared.
  Any boxed(a);
  // The boxed dictionary was made before this change and must still hold 1.
  a.set("x", 99);
  EXPECT_EQ((*boxed.getDictionary())["x"], Any(1));
}

TEST(ErrorTest, DescriptionAndUnderlyingError) {
  auto plain = Error::make("Kol", 20008);
  EXPECT_FALSE(plain->hasLocalizedDescription());
  // Without a description of its own, an error makes one from its domain and code.
  EXPECT_EQ(plain->localizedDescription(), "The operation couldn\u2019t be completed. (Kol error 20008.)");
  EXPECT_EQ(plain->underlyingError(), nullptr);

  auto cause = Error::make("NSPOSIXErrorDomain", 2, "No such file");
  // The cause travels in the info dictionary as an object, which lets underlyingError() hand back
  // the same error rather than a copy.
  Dictionary info{{kLocalizedDescriptionKey, "Load failed"}, {kUnderlyingErrorKey, Any::object(cause)}};
  auto err = Error::make(kURLErrorDomain, -1002, info);
  EXPECT_EQ(err->domain(), kURLErrorDomain);
  EXPECT_EQ(err->code(), -1002);
  EXPECT_EQ(err->localizedDescription(), "Load failed");
  ASSERT_NE(err->underlyingError(), nullptr);
  EXPECT_EQ(err->underlyingError(), cause);
  EXPECT_EQ(err->underlyingError()->localizedDescription(), "No such file");

  ErrorPtr out;
  setError(&out, err);
  EXPECT_EQ(out, err);
  setError(nullptr, err);  // callers may pass no out-parameter
}

}  // namespace
}  // namespace platform::base
