#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/Any.h"
#include "platform/base/Date.h"
#include "platform/base/Error.h"

namespace lumidor {

class KLProgram;

// A reminder that a programme of the guide is about to start, as the
// middleware stores it per profile. Screens and the guide manager also make
// reminders of their own and set the fields one by one, so every field is
// read and written under the record's lock.
class KLUserReminder {
 public:
  using Any = platform::base::Any;
  using Date = platform::base::Date;
  using Text = std::optional<std::string>;

  KLUserReminder() = default;

  // The mapper's initialiser over "type" (word to KLReminderType), "title",
  // "idChannel", "idProgram", "activationTime" and "start" (milliseconds
  // since 1970, UTC). nullptr, and the mapper's error, when it cannot be mapped.
  static std::shared_ptr<KLUserReminder> initWithDictionary(const Any& dictionary, platform::base::ErrorPtr* error);
  // A "NORMAL" reminder of the programme (its title, channel id, id and
  // start date) with the given activation time.
  static std::shared_ptr<KLUserReminder> initWithData(const std::shared_ptr<KLProgram>& program,
                                                      const Any& andActivationTime);

  std::uint64_t type() const;
  void setType(std::uint64_t type);
  Text title() const;
  void setTitle(Text title);
  Any channelId() const;
  void setChannelId(Any channelId);
  Any programId() const;
  void setProgramId(Any programId);
  // The offset the reminder was set with, in seconds.
  Any activationTime() const;
  void setActivationTime(Any activationTime);
  std::optional<Date> startDate() const;
  void setStartDate(std::optional<Date> startDate);

  // True when the start plus (activationTime ÷ 3, truncated) minutes lies
  // strictly before now. Without a start date, false.
  bool hasExpired() const;

 private:
  mutable std::mutex mutex_;
  std::uint64_t type_ = 0;
  Text title_;
  Any channelId_;
  Any programId_;
  Any activationTime_;
  std::optional<Date> startDate_;
};

using KLUserReminderPtr = std::shared_ptr<KLUserReminder>;

}  // namespace lumidor
