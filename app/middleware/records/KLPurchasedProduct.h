#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "middleware/records/KLProduct.h"
#include "platform/base/Date.h"

namespace lumidor {

class KLPrice;

// A product the user has bought, as the purchased-products list gives it.
// Its "purchaseInfo" is one object holding the bought price item.
class KLPurchasedProduct : public KLProduct {
 public:
  KLPurchasedProduct() = default;
  // nullptr, and the mapper's error, when the value cannot be mapped. A
  // price that does not map leaves `price` empty; the product still maps.
  static std::shared_ptr<KLPurchasedProduct> initWithDictionary(const platform::base::Any& dictionary,
                                                                platform::base::ErrorPtr* error);

  std::shared_ptr<KLPrice> price() const;
  void setPrice(std::shared_ptr<KLPrice> price);
  std::shared_ptr<KLPeriodProtocol> availabilityPeriod() const;
  void setAvailabilityPeriod(std::shared_ptr<KLPeriodProtocol> period);
  std::uint64_t billingType() const;
  void setBillingType(std::uint64_t billingType);
  std::uint64_t rentalPeriodUnit() const;
  void setRentalPeriodUnit(std::uint64_t rentalPeriodUnit);
  platform::base::Any rentalPeriodValue() const;
  void setRentalPeriodValue(platform::base::Any rentalPeriodValue);
  std::optional<platform::base::Date> purchaseTimestamp() const;
  void setPurchaseTimestamp(std::optional<platform::base::Date> purchaseTimestamp);

  // YES only when the bought price is exactly 0.
  bool isFree() const override;
  // "<symbol> <value>" of the bought price, never "free"; "" without a
  // price or value, and the value alone after a blank without a symbol.
  Text priceDescription() const override;
  // A new period with the availability period's bounds.
  std::shared_ptr<KLPeriodProtocol> availablePeriod() const override;
  // Now is at or after the end of the availability period.
  bool isExpired() const;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<KLPrice> price_;
  std::shared_ptr<KLPeriodProtocol> availabilityPeriod_;
  std::uint64_t billingType_ = 0;
  std::uint64_t rentalPeriodUnit_ = 0;
  platform::base::Any rentalPeriodValue_;
  std::optional<platform::base::Date> purchaseTimestamp_;
};

using KLPurchasedProductPtr = std::shared_ptr<KLPurchasedProduct>;

}  // namespace lumidor
