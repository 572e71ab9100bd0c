#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/base/Any.h"
#include "platform/base/Error.h"
#include "model/KLPeriodProtocol.h"

namespace lumidor {

// A period of a product or an active subscription: "from" and "to" arrive
// as milliseconds since 1970 and are kept as whole seconds (truncated
// towards zero). Made by the mapper, or empty and filled by its setters.
class KLPeriod : public KLPeriodProtocol {
 public:
  KLPeriod() = default;
  // nullptr, and the mapper's error, when the value cannot be mapped.
  static std::shared_ptr<KLPeriod> initWithDictionary(const platform::base::Any& dictionary,
                                                      platform::base::ErrorPtr* error);

  std::optional<std::int64_t> from() const override;
  void setFrom(std::optional<std::int64_t> from) override;
  std::optional<std::int64_t> to() const override;
  void setTo(std::optional<std::int64_t> to) override;

 private:
  mutable std::mutex mutex_;
  std::optional<std::int64_t> from_;
  std::optional<std::int64_t> to_;
};

using KLPeriodPtr = std::shared_ptr<KLPeriod>;

}  // namespace lumidor
