#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "platform/base/Any.h"
#include "platform/base/Error.h"

namespace lumidor {

// How far behind live a programme of one channel may start and still be
// watched time-shifted. Set once by the mapping, then only read.
class KLChannelTimeshiftInfo {
 public:
  using Any = platform::base::Any;

  KLChannelTimeshiftInfo() = default;
  static std::shared_ptr<KLChannelTimeshiftInfo> initWithDictionary(const Any& dictionary,
                                                                    platform::base::ErrorPtr* error);

  const Any& channelId() const { return channelId_; }
  // Seconds ("expiration"); nullopt when the answer gave none.
  std::optional<std::uint64_t> maxOffset() const { return maxOffset_; }

 private:
  friend struct KLChannelTimeshiftInfoMapping;
  Any channelId_;
  std::optional<std::uint64_t> maxOffset_;
};

using KLChannelTimeshiftInfoPtr = std::shared_ptr<KLChannelTimeshiftInfo>;
// Channel id → limit.
using KLChannelTimeshiftInfoMap = std::map<std::int64_t, KLChannelTimeshiftInfoPtr>;

}  // namespace lumidor
