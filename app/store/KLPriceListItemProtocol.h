#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "store/KLPriceProtocol.h"

namespace lumidor {

// 0: the middleware gave no known word.
enum BillingType : std::uint64_t {
  BillingTypeUnknown = 0,
  BillingTypeOneTime = 1,
  BillingTypePeriodic = 2,
};

enum RentalPeriodUnit : std::uint64_t {
  RentalPeriodUnitUnknown = 0,
  RentalPeriodUnitHour = 1,
  RentalPeriodUnitDay = 2,
  RentalPeriodUnitMonth = 3,
  RentalPeriodUnitFixed = 4,
};

// One entry of a price list: a price with its billing and rental terms.
class KLPriceListItemProtocol {
 public:
  virtual ~KLPriceListItemProtocol() = default;
  virtual std::optional<std::string> id() const = 0;
  virtual void setId(std::optional<std::string> id) = 0;
  virtual std::shared_ptr<KLPriceProtocol> price() const = 0;
  virtual void setPrice(std::shared_ptr<KLPriceProtocol> price) = 0;
  virtual std::uint64_t billingType() const = 0;
  virtual void setBillingType(std::uint64_t billingType) = 0;
  virtual std::uint64_t rentalPeriodUnit() const = 0;
  virtual void setRentalPeriodUnit(std::uint64_t rentalPeriodUnit) = 0;
  virtual std::optional<std::int64_t> rentalPeriodValue() const = 0;
  virtual void setRentalPeriodValue(std::optional<std::int64_t> rentalPeriodValue) = 0;
  // The price's value; nothing without a price or value.
  virtual std::optional<double> priceValue() const = 0;
};

}  // namespace lumidor
