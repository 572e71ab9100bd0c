#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/JSON.h"
#include "model/KLPeriodProtocol.h"
#include "model/KLPriceListItemProtocol.h"
#include "model/KLPriceProtocol.h"
#include "model/KLPurchaseInfoProtocol.h"

// The purchase terms of the newer road's products and subscriptions, read
// from the middleware's JSON. Each record is shared by reference; its values
// are kept under its own lock, so a screen that sets one while a list that
// holds the record is read elsewhere never races.
namespace lumidor {

// A price: its amount, money or pay points, and the symbol shown with it.
class Price : public KLPriceProtocol {
 public:
  // "value" and "symbol" by plain reads, "type": "currency" money, any other
  // word pay points, no word none.
  static std::shared_ptr<Price> initWithDictionary(const JSON& dictionary);

  std::optional<double> value() const override;
  void setValue(std::optional<double> value) override;  // absent is stored as 0
  std::uint64_t type() const override;
  void setType(std::uint64_t type) override;
  std::optional<std::string> symbol() const override;
  void setSymbol(std::optional<std::string> symbol) override;  // absent is stored as ""

  // "Price(symbol: EUR, value: 4.99, type: 1)".
  std::string debugDescription() const;

 private:
  mutable std::mutex mutex_;
  double value_ = 0;
  std::uint64_t type_ = PriceTypeNone;
  std::string symbol_;
};

// One entry of a price list.
class PriceItem : public KLPriceListItemProtocol {
 public:
  PriceItem() = default;
  // "id" and "rentalPeriodValue" by plain reads (a decoded item always has
  // both), "price" when it is an object, "billingType" ("periodic",
  // "oneTime" or "one-time") and "rentalPeriodUnit" ("hour", "day", "month", "fixed") by
  // exact words, another word 0.
  static std::shared_ptr<PriceItem> initWithDictionary(const JSON& dictionary);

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
  // The price's value; 0 without a price.
  std::optional<double> priceValue() const override;

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> id_;
  std::shared_ptr<KLPriceProtocol> price_;
  std::uint64_t billingType_ = BillingTypeNone;
  std::uint64_t rentalPeriodUnit_ = RentalPeriodUnitNone;
  std::optional<std::int64_t> rentalPeriodValue_;
};

// The purchase terms within one subscription.
class PurchaseInfo : public KLPurchaseInfoProtocol {
 public:
  // "subscriptionId", then "id" (which wins), "clientPurchaseEnabled",
  // "offerVersion"; the price list from a "priceList" array (an empty array
  // gives an empty list; elements that are not objects are skipped), else a
  // one-entry list from a "priceItem" object, else none.
  static std::shared_ptr<PurchaseInfo> initWithDictionary(const JSON& dictionary);

  std::optional<std::string> subscriptionId() const override;
  void setSubscriptionId(std::optional<std::string> subscriptionId) override;
  bool clientPurchaseEnabled() const override;
  void setClientPurchaseEnabled(bool enabled) override;
  std::optional<std::string> offerVersion() const override;
  void setOfferVersion(std::optional<std::string> offerVersion) override;
  // Empty when none was sent; priceListSent() tells the two apart.
  KLList<KLPriceListItemProtocol> priceList() const override;
  void setPriceList(KLList<KLPriceListItemProtocol> priceList) override;
  // The list, or nothing when the answer held none.
  std::optional<KLList<KLPriceListItemProtocol>> priceListIfAny() const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> subscriptionId_;
  bool clientPurchaseEnabled_ = false;
  std::optional<std::string> offerVersion_;
  std::optional<KLList<KLPriceListItemProtocol>> priceList_;
};

// A period whose bounds are milliseconds since 1970, kept as received.
class Period : public KLPeriodProtocol {
 public:
  // "from" and "to", each when it is a number.
  static std::shared_ptr<Period> initWithDictionary(const JSON& dictionary);

  std::optional<std::int64_t> from() const override;
  void setFrom(std::optional<std::int64_t> from) override;
  std::optional<std::int64_t> to() const override;
  void setTo(std::optional<std::int64_t> to) override;

  // "Period(from: 1, to: 2" (no closing parenthesis, as it always read).
  std::string debugDescription() const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::int64_t> from_, to_;
};

}  // namespace lumidor
