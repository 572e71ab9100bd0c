/*
 * Checks the number formatter in both directions with tables of cases. A row names a locale and a
 * style, the parameterised tests set up a fresh formatter from it, and the result is compared with
 * the exact text or number expected. Between the two tables, one test takes a single formatter
 * through a chain of setters, so its expectations depend on the calls made before them and can't
 * be reordered freely.
 */
#include <optional>

#include "platform/foundation/NumberFormatter.h"
#include "platform/formatting/FormattingFixture.h"

using namespace platform::foundation;
using Style = NumberFormatter::Style;
using Rounding = NumberFormatter::RoundingMode;

namespace {

struct NumberCase {
  const char* locale;
  Style style;
  // Left unset, the setter is not called and the style's own limit stays in force. Setting 0 is
  // different: it asks for no fraction digits.
  std::optional<int> maxFraction;
  std::optional<int> minFraction;
  Rounding rounding;
  double value;
  const char* expected;
};

class NumberFormat : public FormattingTest, public ::testing::WithParamInterface<NumberCase> {};

// Ties show the rounding modes best: 2.345 at two digits gives 2.34 with halfEven, because 4 is
// even, and 2.35 with halfUp. The two modes differ only on a tie, so the value has to be rounded
// as the decimal 2.345, which a double can't hold exactly.
TEST_P(NumberFormat, WritesWithDigitsRoundingAndLocale) {
  const NumberCase& c = GetParam();
  NumberFormatter f;
  f.setLocale(Locale(c.locale));
  // The style has to come before the digit limits, since choosing a style brings back that style's
  // own digits and would discard limits set earlier.
  f.setNumberStyle(c.style);
  if (c.maxFraction) f.setMaximumFractionDigits(*c.maxFraction);
  if (c.minFraction) f.setMinimumFractionDigits(*c.minFraction);
  f.setRoundingMode(c.rounding);
  EXPECT_EQ(f.stringFromNumber(c.value), c.expected) << c.value << " in " << c.locale;
}

// The missing optional of the table's digit columns, not to be confused with Style::none, which is
// a real style.
constexpr auto none = std::nullopt;

// Signs matter in these rows: up moves away from zero and down towards it (-7.459 becomes -7.45),
// while floor takes -1.5 to -2 and ceiling takes it to -1. With up, 7.0 stays "7", as there is
// nothing to round and no minimum to pad to.
INSTANTIATE_TEST_SUITE_P(
    Table, NumberFormat,
    ::testing::Values(
        NumberCase{"en_US", Style::decimal, 2, none, Rounding::halfEven, 2.345, "2.34"},
        NumberCase{"en_US", Style::decimal, 2, none, Rounding::halfUp, 2.345, "2.35"},
        NumberCase{"en_US", Style::decimal, 2, none, Rounding::up, 7.451, "7.46"},
        NumberCase{"sl_SI", Style::decimal, 2, none, Rounding::up, 7.451, "7,46"},
        NumberCase{"en_US", Style::decimal, 2, none, Rounding::down, -7.459, "-7.45"},
        NumberCase{"en_US", Style::decimal, 0, none, Rounding::floor, -1.5, "-2"},
        NumberCase{"en_US", Style::decimal, 0, none, Rounding::ceiling, -1.5, "-1"},
        NumberCase{"en_US", Style::decimal, 2, none, Rounding::up, 7.0, "7"},
        NumberCase{"en_US", Style::decimal, none, 2, Rounding::halfEven, 5.0, "5.00"},
        // The decimal style's own limit is three fraction digits.
        NumberCase{"en_US", Style::decimal, none, none, Rounding::halfEven, 1234567.89149, "1,234,567.891"},
        NumberCase{"sl_SI", Style::decimal, none, none, Rounding::halfEven, 1234567.891, "1.234.567,891"},
        // No style: whole numbers without grouping.
        NumberCase{"en_US", Style::none, none, none, Rounding::halfEven, 1234.5, "1234"},
        NumberCase{"en_US", Style::none, none, none, Rounding::halfEven, 7.5, "8"},
        NumberCase{"en_US", Style::percent, none, none, Rounding::halfEven, 0.85, "85%"},
        NumberCase{"en_US", Style::currency, none, none, Rounding::halfEven, 12.5, "$12.50"}));

TEST_F(FormattingTest, NumberSymbolsAndDigitSettings) {
  NumberFormatter f;
  f.setLocale(Locale("sl_SI"));
  f.setNumberStyle(NumberFormatter::Style::decimal);
  EXPECT_EQ(f.decimalSeparator(), ",");
  EXPECT_EQ(f.groupingSeparator(), ".");
  EXPECT_EQ(f.maximumFractionDigits(), 3);
  // From here the symbols set by hand replace the locale's own, which the checks above have just
  // read.
  f.setGroupingSeparator(" ");
  f.setDecimalSeparator("'");
  // Pads short numbers with leading zeros, so 5 becomes "05"; 1234 already has enough digits and
  // is unchanged.
  f.setMinimumIntegerDigits(2);
  EXPECT_EQ(f.stringFromNumber(1234.5), "1 234'5");
  EXPECT_EQ(f.stringFromNumber(5), "05");
  f.setUsesGroupingSeparator(false);
  EXPECT_EQ(f.stringFromNumber(1234.5), "1234'5");
  // A new style starts from that style's digits again.
  f.setNumberStyle(NumberFormatter::Style::none);
  // "05" here would mean that the minimum of two integer digits had outlived the change of style.
  EXPECT_EQ(f.stringFromNumber(5), "5");

  NumberFormatter money;
  money.setLocale(Locale("de_DE"));
  money.setNumberStyle(NumberFormatter::Style::currency);
  money.setCurrencyCode("EUR");
  EXPECT_EQ(money.currencyCode(), "EUR");
  // The amount and the euro sign are joined by a no-break space, U+00A0; an ordinary space would
  // fail the comparison.
  EXPECT_EQ(money.stringFromNumber(12.5), "12,50\u00a0\u20ac");
  // Replaces just the sign: the locale's comma, two digits and no-break space remain.
  money.setCurrencySymbol("EUR");
  EXPECT_EQ(money.stringFromNumber(12.5), "12,50\u00a0EUR");
}

struct NumberParseCase {
  const char* locale;
  Style style;
  const char* text;
  // nullopt marks text that must be refused.
  std::optional<double> expected;
};

class NumberParse : public FormattingTest, public ::testing::WithParamInterface<NumberParseCase> {};

// The whole text has to be the number. "12abc" is not read as 12, and a space before or after the
// digits is enough to refuse it, while leading zeros are accepted: "007" is 7.
TEST_P(NumberParse, ReadsOnlyAWholeNumber) {
  const NumberParseCase& c = GetParam();
  NumberFormatter f;
  f.setLocale(Locale(c.locale));
  f.setNumberStyle(c.style);
  // The comparison is exact, without a tolerance, so "85%" has to give the same double as the
  // literal 0.85.
  EXPECT_EQ(f.numberFromString(c.text), c.expected) << "'" << c.text << "' in " << c.locale;
}

INSTANTIATE_TEST_SUITE_P(Table, NumberParse,
                         ::testing::Values(NumberParseCase{"en_US", Style::none, "3600", 3600.0},
                                           NumberParseCase{"en_US", Style::none, "007", 7.0},
                                           NumberParseCase{"en_US", Style::none, "-3", -3.0},
                                           NumberParseCase{"en_US", Style::decimal, "1,234.5", 1234.5},
                                           NumberParseCase{"sl_SI", Style::decimal, "1.234,5", 1234.5},
                                           NumberParseCase{"en_US", Style::percent, "85%", 0.85},
                                           NumberParseCase{"en_US", Style::none, "12abc", std::nullopt},
                                           NumberParseCase{"en_US", Style::none, " 12", std::nullopt},
                                           NumberParseCase{"en_US", Style::none, "12 ", std::nullopt},
                                           NumberParseCase{"en_US", Style::none, "", std::nullopt},
                                           NumberParseCase{"en_US", Style::none, "abc", std::nullopt}));

}  // namespace
