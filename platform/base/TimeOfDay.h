#pragma once
#include <optional>
#include <string>

#include "platform/base/Date.h"

namespace platform::base {

// The offset that puts `now` at today's "HH:MM" (local time, 24-hour clock):
// what an OffsetClock starting at that time of today runs with; nullopt for
// a text that is no such time.
std::optional<TimeInterval> offsetToTodayAt(const std::string& hoursAndMinutes, Date now);

}  // namespace platform::base
