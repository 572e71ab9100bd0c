#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/Any.h"
#include "platform/base/Error.h"

namespace lumidor {

class KLPeriod;

// The user's holding of one subscription.
class KLActiveSubscription {
 public:
  using Text = std::optional<std::string>;

  KLActiveSubscription() = default;
  // nullptr, and the mapper's error, when the value cannot be mapped.
  static std::shared_ptr<KLActiveSubscription> initWithDictionary(const platform::base::Any& dictionary,
                                                                  platform::base::ErrorPtr* error);

  // The id of the holding ("id"), not of the subscription.
  Text activeSubscriptionId() const;
  void setActiveSubscriptionId(Text id);
  // The `id` of the KLSubscription held.
  Text subscriptionId() const;
  void setSubscriptionId(Text id);
  // Whole seconds since 1970.
  std::shared_ptr<KLPeriod> availabilityPeriod() const;
  void setAvailabilityPeriod(std::shared_ptr<KLPeriod> period);
  Text status() const;
  void setStatus(Text status);

 private:
  mutable std::mutex mutex_;
  Text activeSubscriptionId_;
  Text subscriptionId_;
  std::shared_ptr<KLPeriod> availabilityPeriod_;
  Text status_;
};

using KLActiveSubscriptionPtr = std::shared_ptr<KLActiveSubscription>;

}  // namespace lumidor
