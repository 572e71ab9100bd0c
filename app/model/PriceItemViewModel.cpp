/*
 * Turns one price-list entry into the two texts a price row shows, reading the entry afresh on
 * each call and keeping no result. Without an entry both methods log to the console and return an
 * empty text. The interval combines a localized unit word with the rental count, and periodic
 * billing puts that into a localized pattern.
 */
#include "model/PriceItemViewModel.h"

#include "core/KLLocalizationManager.h"
#include "core/Console.h"
#include "platform/base/Any.h"
#include "platform/base/Format.h"

namespace lumidor {

using platform::base::Any;

namespace {
// An empty key stands for an unlisted unit or billing type and gives "" without a lookup.
std::string localized(const std::string& key) {
  if (key.empty()) return "";
  return KLLocalizationManager::sharedInstance().getLocalisationForKey(key, std::nullopt);
}
// std::to_string would write 9.99 as "9.990000", so the number goes through the platform's own
// object formatting.
std::string numberText(double value) { return platform::base::format("%@", Any(value)); }
}  // namespace

std::string PriceItemViewModel::price() const {
  const auto p = priceItem ? priceItem->price() : nullptr;
  if (!p) {
    consolePrint("Missing required data. PriceItem:" + std::string(priceItem ? "PriceItem" : "nil") +
                 ", Price: nil");
    return "";
  }
  const auto value = p->value();
  // The blank is written even when one side is absent: without a value the text is a blank and the
  // symbol.
  return (value ? numberText(*value) : std::string()) + " " + p->symbol().value_or("");
}

std::string PriceItemViewModel::billingInterval() const {
  if (!priceItem) {
    consolePrint("No priceItem available!");
    return "";
  }
  const std::uint64_t unit = priceItem->rentalPeriodUnit();
  const std::string unitText = localized(unit == RentalPeriodUnitHour    ? "RAZIV_RENTAL_PERIOD_UNIT_HOUR"
                                         : unit == RentalPeriodUnitDay   ? "RAZIV_RENTAL_PERIOD_UNIT_DAY"
                                         : unit == RentalPeriodUnitMonth ? "RAZIV_RENTAL_PERIOD_UNIT_MONTH"
                                         : unit == RentalPeriodUnitFixed ? "RAZIV_RENTAL_PERIOD_UNIT_FIXED"
                                                                         : "");
  const std::uint64_t billing = priceItem->billingType();
  const std::string typeText = localized(billing == BillingTypePeriodic  ? "RAZIV_SUBSCRIPTION_PURCHASE_PERIOD"
                                         : billing == BillingTypeOneTime ? "RAZIV_RENTAL_PERIOD_UNIT_DAY"
                                                                         : "");
  const auto value = priceItem->rentalPeriodValue();
  if (billing == BillingTypePeriodic) {
    // An absent count or one below 2 puts the bare unit into the pattern; a count of 3 puts in "3
    // ", then the unit text.
    const std::string argument = !value || *value < 2 ? unitText : std::to_string(*value) + " " + unitText;
    return platform::base::format(typeText, argument);
  }
  // A one-time price reads in its own unit, in the plural for more than one
  // ("48 hours" for a 48-hour rental), not always in days.
  if (!value || *value <= 0) return "";
  // For an unlisted billing type this stays "", so the result is the number and a trailing blank.
  // A one-time price replaces it in each branch below.
  std::string valueUnit = typeText;
  if (billing == BillingTypeOneTime) {
    const bool plural = *value != 1;
    valueUnit = unit == RentalPeriodUnitHour    ? localized(plural ? "RAZIV_RENTAL_PERIOD_UNIT_HOURS" : "RAZIV_RENTAL_PERIOD_UNIT_HOUR")
                : unit == RentalPeriodUnitDay   ? localized(plural ? "RAZIV_RENTAL_PERIOD_UNIT_DAYS" : "RAZIV_RENTAL_PERIOD_UNIT_DAY")
                : unit == RentalPeriodUnitMonth ? localized(plural ? "RAZIV_RENTAL_PERIOD_UNIT_MONTHS" : "RAZIV_RENTAL_PERIOD_UNIT_MONTH")
                                                : unitText;
  }
  return numberText(static_cast<double>(*value)) + " " + valueUnit;
}

}  // namespace lumidor
