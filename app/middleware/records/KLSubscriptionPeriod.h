#pragma once
#include <memory>
#include <mutex>
#include <optional>

#include "platform/base/Any.h"
#include "platform/base/Date.h"
#include "platform/base/Error.h"

namespace lumidor {

// The date range of a subscription: "from" and "to" arrive as milliseconds
// since 1970 and are kept as dates of whole seconds (truncated towards zero).
class KLSubscriptionPeriod {
 public:
  KLSubscriptionPeriod() = default;
  // nullptr, and the mapper's error, when the value cannot be mapped.
  static std::shared_ptr<KLSubscriptionPeriod> initWithDictionary(const platform::base::Any& dictionary,
                                                                  platform::base::ErrorPtr* error);

  std::optional<platform::base::Date> from() const;
  void setFrom(std::optional<platform::base::Date> from);
  std::optional<platform::base::Date> to() const;
  void setTo(std::optional<platform::base::Date> to);

 private:
  mutable std::mutex mutex_;
  std::optional<platform::base::Date> from_;
  std::optional<platform::base::Date> to_;
};

using KLSubscriptionPeriodPtr = std::shared_ptr<KLSubscriptionPeriod>;

}  // namespace lumidor
