#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/Any.h"
#include "platform/base/Error.h"
#include "model/KLPriceListItemProtocol.h"

namespace lumidor {

// One entry of a price list: the price and its billing and rental terms.
class KLPriceItem : public KLPriceListItemProtocol {
 public:
  KLPriceItem() = default;
  // nullptr, and the mapper's error, when the value cannot be mapped. A
  // "price" that cannot be mapped leaves `price` empty; the entry still maps.
  static std::shared_ptr<KLPriceItem> initWithDictionary(const platform::base::Any& dictionary,
                                                         platform::base::ErrorPtr* error);

  // The word tables: "one-time" 1, "periodic" 2; "hour" 1, "day" 2,
  // "month" 3, "fixed" 4; anything else 0.
  static std::uint64_t billingTypeForWord(const platform::base::Any* word);
  static std::uint64_t rentalPeriodUnitForWord(const platform::base::Any* word);

  std::optional<std::string> id() const override;
  void setId(std::optional<std::string> id) override;
  std::shared_ptr<KLPriceProtocol> price() const override;
  void setPrice(std::shared_ptr<KLPriceProtocol> price) override;
  std::uint64_t billingType() const override;
  void setBillingType(std::uint64_t billingType) override;
  std::uint64_t rentalPeriodUnit() const override;
  void setRentalPeriodUnit(std::uint64_t rentalPeriodUnit) override;
  std::optional<std::int64_t> rentalPeriodValue() const override;
  void setRentalPeriodValue(std::optional<std::int64_t> rentalPeriodValue) override;
  std::optional<double> priceValue() const override;

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> id_;
  std::shared_ptr<KLPriceProtocol> price_;
  std::uint64_t billingType_ = BillingTypeNone;
  std::uint64_t rentalPeriodUnit_ = RentalPeriodUnitNone;
  std::optional<std::int64_t> rentalPeriodValue_;
};

using KLPriceItemPtr = std::shared_ptr<KLPriceItem>;

}  // namespace lumidor
