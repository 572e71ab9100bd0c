/*
 * Checks how the static configuration readers turn loosely typed dictionary values into strings,
 * integers, booleans, lists, dictionaries and colours. Most tests walk a table: they put one value
 * under a fixed key, hand the reader an output that already holds a marker, then compare the
 * returned flag and the output. A false return must leave the marker in place. The fixture also
 * captures the log, because the readers' last argument decides whether a missing value is reported
 * there.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/KLConfigurationManager.h"
#include "core/KLDictionaryParsingHelpers.h"
#include "support/LogCapture.h"

using lumidor::KLDictionaryParsingHelpers;
using platform::base::Any;
using platform::base::Array;
using platform::base::Dictionary;
namespace base = platform::base;

namespace {

// The expected log lines further down spell this key out as text, so a change here has to be made
// there too.
constexpr const char* kKey = "local.SOME_KEY";

class ConfigurationReadersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Full log lines ask the configuration for the remote-logging address;
    // made before the capture, its own creation lines stay out of it.
    lumidor::KLConfigurationManager::sharedInstance();
    log_.emplace();
  }
  // A dictionary holding `value` under kKey, or nothing for a missing key.
  static Dictionary with(const std::optional<Any>& value) {
    // The unrelated entry keeps the dictionary from being empty, so a missing key is a failed
    // lookup in a filled dictionary.
    Dictionary d{{"local.OTHER", "x"}};
    // Only nullopt skips the set; an optional holding an empty Any still goes through it, which
    // gives the null rows a path of their own.
    if (value) d.set(kKey, *value);
    return d;
  }

  // Optional so that SetUp can start the capture after the configuration singleton exists; a plain
  // member would start with the fixture object.
  std::optional<platform::testing::LogCapture> log_;
};

TEST_F(ConfigurationReadersTest, StringReaderKeepsAnyPresentTextAndTheTextOfNumbers) {
  struct Row {
    std::optional<Any> value;
    bool written;
    std::string result;
  };
  // Empty text counts as present here and overwrites the output, while null, arrays and
  // dictionaries count as missing. Numbers become their text, and true becomes "1".
  const std::vector<Row> rows = {
      {Any("/restapi/rest/{regionId}/ads"), true, "/restapi/rest/{regionId}/ads"},
      {Any(""), true, ""},
      {Any(8080), true, "8080"},
      {Any(1.5), true, "1.5"},
      {Any(true), true, "1"},
      {std::nullopt, false, "old"},
      {Any(), false, "old"},  // JSON null
      {Any(Array{Any("a")}), false, "old"},
      {Any(Dictionary{{"a", 1}}), false, "old"},
  };
  for (const auto& row : rows) {
    std::string out = "old";
    bool wrote = KLDictionaryParsingHelpers::tryParseString(with(row.value), kKey, &out, true);
    EXPECT_EQ(wrote, row.written) << out;
    EXPECT_EQ(out, row.result);
  }
}

TEST_F(ConfigurationReadersTest, IntReaderTreatsTheEmptyTextAsMissingAndReadsLeadingNumbers) {
  struct Row {
    std::optional<Any> value;
    bool written;
    std::int64_t result;
  };
  // Text is read up to the first character that is no digit, after leading spaces: "  42 seconds"
  // gives 42. Text without a number is still written, as 0, but empty text is missing. 2.9 loses
  // its fraction, and 9000000000 needs more than 32 bits.
  const std::vector<Row> rows = {
      {Any("30"), true, 30},
      {Any(30), true, 30},
      {Any(""), false, -5},
      {Any("  42 seconds"), true, 42},
      {Any("7abc"), true, 7},
      {Any("abc"), true, 0},
      {Any("-12"), true, -12},
      {Any("9000000000"), true, 9000000000LL},
      {Any(2.9), true, 2},
      {Any(true), true, 1},
      {std::nullopt, false, -5},
      {Any(), false, -5},
      {Any(Array{}), false, -5},
  };
  for (const auto& row : rows) {
    // No row expects -5 as a parsed result, so finding it afterwards means that the reader left
    // the output alone.
    std::int64_t out = -5;
    bool wrote = KLDictionaryParsingHelpers::tryParseInt(with(row.value), kKey, &out, true);
    // The check before the dereference matters: reading an empty optional is undefined behaviour.
    EXPECT_EQ(wrote, row.written) << (row.value ? row.value->stringValue() : "missing");
    EXPECT_EQ(out, row.result) << (row.value ? row.value->stringValue() : "missing");
  }
}

TEST_F(ConfigurationReadersTest, BooleanReaderReadsNumbersAndTextsAsThePlatformDoes) {
  struct Row {
    std::optional<Any> value;
    bool written;
    bool result;
  };
  // Any non-zero number is true, even 0.5. Texts such as "T" and "  Y" are true, while "on" and
  // the empty text are written as false rather than treated as missing.
  const std::vector<Row> rows = {
      {Any(true), true, true},     {Any(false), true, false},  {Any(0), true, false},
      {Any(2), true, true},        {Any(0.5), true, true},     {Any("YES"), true, true},
      {Any("yes"), true, true},    {Any("true"), true, true},  {Any("T"), true, true},
      {Any("  Y"), true, true},    {Any("9"), true, true},     {Any("1"), true, true},
      {Any("0"), true, false},     {Any("NO"), true, false},   {Any("false"), true, false},
      {Any("on"), true, false},    {Any(""), true, false},     {std::nullopt, false, true},
      {Any(), false, true},
  };
  for (const auto& row : rows) {
    bool out = true;
    bool wrote = KLDictionaryParsingHelpers::tryParseBoolean(with(row.value), kKey, &out, true);
    EXPECT_EQ(wrote, row.written) << (row.value ? row.value->stringValue() : "missing");
    EXPECT_EQ(out, row.result) << (row.value ? row.value->stringValue() : "missing");
  }
}

TEST_F(ConfigurationReadersTest, StringListReaderSplitsTheBracketedText) {
  using List = std::vector<std::string>;
  struct Row {
    std::optional<Any> value;
    bool written;
    List result;
  };
  // Items are split at commas and trimmed of spaces and line breaks, and outer brackets go even
  // when doubled. Empty items are kept: "[en, sl,]" gives three entries and "[]" gives one empty
  // string. A real array is accepted as well.
  const std::vector<Row> rows = {
      {Any("[en, sl]"), true, {"en", "sl"}},
      {Any("[]"), true, {""}},
      {Any("en"), true, {"en"}},
      {Any("[en,,sl]"), true, {"en", "", "sl"}},
      {Any("[ en ,\n\tsl\r\n]"), true, {"en", "sl"}},
      {Any("[[en]]"), true, {"en"}},
      {Any("[en, sl,]"), true, {"en", "sl", ""}},
      {Any(Array{Any("en"), Any("sl")}), true, {"en", "sl"}},
      {Any(""), false, {"old"}},
      {std::nullopt, false, {"old"}},
      {Any(), false, {"old"}},
  };
  for (const auto& row : rows) {
    List out = {"old"};
    bool wrote = KLDictionaryParsingHelpers::tryParseStringArray(with(row.value), kKey, &out, true);
    EXPECT_EQ(wrote, row.written) << (row.value ? row.value->stringValue() : "missing");
    EXPECT_EQ(out, row.result) << (row.value ? row.value->stringValue() : "missing");
  }
}

TEST_F(ConfigurationReadersTest, DictionaryReaderTakesOnlyADictionary) {
  Dictionary category{{"language", "sl"}, {"name", "Slovenski filmi"}};
  Dictionary out{{"old", 1}};
  EXPECT_TRUE(KLDictionaryParsingHelpers::tryParseDictionary(with(Any(category)), kKey, &out, true));
  EXPECT_EQ(out, category);

  for (const auto& value : {std::optional<Any>(), std::optional<Any>(Any("text")), std::optional<Any>(Any())}) {
    Dictionary kept{{"old", 1}};
    EXPECT_FALSE(KLDictionaryParsingHelpers::tryParseDictionary(with(value), kKey, &kept, true));
    // The extra parentheses keep the comma inside the braces from splitting the macro argument.
    EXPECT_EQ(kept, (Dictionary{{"old", 1}}));
  }
}

TEST_F(ConfigurationReadersTest, ColourReaderReadsTheKitsHexTextAndLeavesABadOneUnchanged) {
  namespace ui = platform::ui;
  ui::Color out = ui::Color::clearColor();
  EXPECT_TRUE(KLDictionaryParsingHelpers::tryParseColor(with(Any("#FF8000")), kKey, &out, false));
  EXPECT_DOUBLE_EQ(out.red, 1.0);
  // The middle pair 80 is hexadecimal for 128, so green is 128/255, about 0.502.
  EXPECT_NEAR(out.green, 128.0 / 255.0, 1e-9);
  EXPECT_DOUBLE_EQ(out.blue, 0.0);
  EXPECT_DOUBLE_EQ(out.alpha, 1.0);

  for (const auto& value : {std::optional<Any>(), std::optional<Any>(Any("")), std::optional<Any>(Any()),
                            std::optional<Any>(Any("#GG")), std::optional<Any>(Any(Array{Any("#FF8000")}))}) {
    ui::Color kept = ui::Color::blackColor();
    EXPECT_FALSE(KLDictionaryParsingHelpers::tryParseColor(with(value), kKey, &kept, false));
    EXPECT_EQ(kept, ui::Color::blackColor());
  }
  // One line for each of the five rejected values and none for the good read; malformed text and a
  // wrong type are reported with the same words as a missing key.
  EXPECT_EQ(log_->count("local.SOME_KEY in configuration is null or empty."), 5u);
}

TEST_F(ConfigurationReadersTest, OnlyANonOptionalMissingKeyIsLoggedAsAFullLine) {
  std::string text;
  std::int64_t number = 0;
  // Three quiet cases: a missing optional key, an empty optional number, and a required key that
  // is present.
  KLDictionaryParsingHelpers::tryParseString(with(std::nullopt), kKey, &text, true);
  KLDictionaryParsingHelpers::tryParseInt(with(Any("")), kKey, &number, true);
  KLDictionaryParsingHelpers::tryParseString(with(Any("present")), kKey, &text, false);
  EXPECT_TRUE(log_->lines().empty());

  KLDictionaryParsingHelpers::tryParseString(with(std::nullopt), kKey, &text, false);
  // A second key shows that the message names the key it was asked for.
  KLDictionaryParsingHelpers::tryParseInt(with(Any("")), "local.REQUEST_TIMEOUT", &number, false);
  auto written = log_->lines();
  ASSERT_EQ(written.size(), 2u);
  // A full line starts with a bracketed part ending in "UTC] "; its time varies, so only the fixed
  // pieces are compared.
  EXPECT_EQ(written[0].front(), '[');
  EXPECT_NE(written[0].find(" UTC] "), std::string::npos);
  EXPECT_TRUE(written[0].ends_with("Message: local.SOME_KEY in configuration is null or empty.")) << written[0];
  EXPECT_TRUE(written[1].ends_with("Message: local.REQUEST_TIMEOUT in configuration is null or empty."))
      << written[1];
}

}  // namespace
