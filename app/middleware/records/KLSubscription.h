/*
 * Holds one subscription as a set of optional texts, two periods, a price and a flag, each read
 * and written through its own locked accessor. Records are made by initWithDictionary or filled by
 * the setters, and are handled through shared pointers.
 */
#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/Any.h"
#include "platform/base/Error.h"

namespace lumidor {

// Declarations are enough here because the class only holds shared pointers to these types; code
// that looks inside a price or period needs their headers.
class KLPriceItem;
class KLSubscriptionPeriod;

// One subscription of the region: a package of channels and content.
class KLSubscription {
 public:
  using Text = std::optional<std::string>;

  KLSubscription() = default;
  // nullptr, and the mapper's error, when the value cannot be mapped. A
  // "purchaseInfo.priceItem" that does not map leaves `price` empty (logged).
  static std::shared_ptr<KLSubscription> initWithDictionary(const platform::base::Any& dictionary,
                                                            platform::base::ErrorPtr* error);

  Text id() const;
  void setId(Text id);
  Text title() const;
  void setTitle(Text title);
  Text tag() const;
  void setTag(Text tag);
  Text subscriptionDescription() const;
  void setSubscriptionDescription(Text subscriptionDescription);
  std::shared_ptr<KLSubscriptionPeriod> subscriptionPeriod() const;
  void setSubscriptionPeriod(std::shared_ptr<KLSubscriptionPeriod> period);
  std::shared_ptr<KLSubscriptionPeriod> consumptionPeriod() const;
  void setConsumptionPeriod(std::shared_ptr<KLSubscriptionPeriod> period);
  std::shared_ptr<KLPriceItem> price() const;
  void setPrice(std::shared_ptr<KLPriceItem> price);
  Text type() const;
  void setType(Text type);
  Text poster() const;
  void setPoster(Text poster);
  bool isPrivate() const;
  void setIsPrivate(bool isPrivate);

 private:
  // Mutable so that the const getters can lock it. A mutex cannot be copied, so neither can the
  // record.
  mutable std::mutex mutex_;
  Text id_;
  Text title_;
  Text tag_;
  Text subscriptionDescription_;
  std::shared_ptr<KLSubscriptionPeriod> subscriptionPeriod_;
  std::shared_ptr<KLSubscriptionPeriod> consumptionPeriod_;
  // Empty when the middleware sent no price item.
  std::shared_ptr<KLPriceItem> price_;
  Text type_;
  Text poster_;
  bool isPrivate_ = false;
};

using KLSubscriptionPtr = std::shared_ptr<KLSubscription>;

}  // namespace lumidor
