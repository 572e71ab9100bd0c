#pragma once
#include <cstdint>
#include <optional>

namespace lumidor {

// A time period: its start and end since 1 January 1970 UTC, either of
// which may be missing. The unit depends on the record: the middleware
// sends milliseconds, which the newer road's Period keeps as received (its
// readers divide by 1000 before comparing with now), while the older
// layer's KLPeriod keeps whole seconds.
class KLPeriodProtocol {
 public:
  virtual ~KLPeriodProtocol() = default;
  virtual std::optional<std::int64_t> from() const = 0;
  virtual void setFrom(std::optional<std::int64_t> from) = 0;
  virtual std::optional<std::int64_t> to() const = 0;
  virtual void setTo(std::optional<std::int64_t> to) = 0;
};

}  // namespace lumidor
