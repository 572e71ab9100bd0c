#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "model/KLPriceProtocol.h"

namespace lumidor {

enum BillingType : std::uint64_t {
  BillingTypeNone = 0,      // not given or unrecognised
  BillingTypeOneTime = 1,   // paid once (a rental or purchase)
  BillingTypePeriodic = 2,  // paid every period (a subscription)
};

enum RentalPeriodUnit : std::uint64_t {
  RentalPeriodUnitNone = 0,
  RentalPeriodUnitHour = 1,
  RentalPeriodUnitDay = 2,
  RentalPeriodUnitMonth = 3,
  RentalPeriodUnitFixed = 4,
};

// One entry of a price list: a price with its billing and rental terms.
class KLPriceListItemProtocol {
 public:
  virtual ~KLPriceListItemProtocol() = default;
  // The price item's identifier, sent when buying.
  virtual std::optional<std::string> id() const = 0;
  virtual void setId(std::optional<std::string> id) = 0;
  virtual std::shared_ptr<KLPriceProtocol> price() const = 0;
  virtual void setPrice(std::shared_ptr<KLPriceProtocol> price) = 0;
  virtual std::uint64_t billingType() const = 0;  // a BillingType
  virtual void setBillingType(std::uint64_t billingType) = 0;
  virtual std::uint64_t rentalPeriodUnit() const = 0;  // a RentalPeriodUnit
  virtual void setRentalPeriodUnit(std::uint64_t rentalPeriodUnit) = 0;
  virtual std::optional<std::int64_t> rentalPeriodValue() const = 0;
  virtual void setRentalPeriodValue(std::optional<std::int64_t> rentalPeriodValue) = 0;
  // The value of `price`.
  virtual std::optional<double> priceValue() const = 0;
};

using KLPriceListItemPtr = std::shared_ptr<KLPriceListItemProtocol>;

}  // namespace lumidor
