#pragma once
#include <cstdint>
#include <optional>

namespace lumidor {

// A time span in whole seconds since 1970; either end may be missing.
class KLPeriodProtocol {
 public:
  virtual ~KLPeriodProtocol() = default;
  virtual std::optional<std::int64_t> from() const = 0;
  virtual void setFrom(std::optional<std::int64_t> from) = 0;
  virtual std::optional<std::int64_t> to() const = 0;
  virtual void setTo(std::optional<std::int64_t> to) = 0;
};

}  // namespace lumidor
