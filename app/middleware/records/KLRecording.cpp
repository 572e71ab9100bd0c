/*
 * Wraps a recording info and derives what screens and logs show from it: whether it has ended, its
 * duration and a descriptive text. The derived values are worked out anew on each call, from the
 * info's current dates and the clock. Nothing is cached, so a change to the info shows at the next
 * read.
 */
#include "middleware/records/KLRecording.h"

#include <cmath>

#include "core/Util.h"
#include "platform/base/Clock.h"
#include "platform/base/Format.h"

namespace lumidor {

using platform::base::Any;
using platform::base::Date;

namespace {

// A date as the platform's date objects describe themselves.
Any dateText(const std::optional<Date>& date) {
  if (!date) return Any();
  // The offset is fixed text added to the formatted date, not worked out from it.
  return Any(Util::sharedUtil().latinStringFromDate(*date, true, "yyyy-MM-dd HH:mm:ss") + " +0000");
}

Any textOrNil(const std::optional<std::string>& text) { return text ? Any(*text) : Any(); }

}  // namespace

// A null info is replaced by an empty one, since the getters dereference the pointer without a
// check.
KLRecording::KLRecording(std::shared_ptr<KLRecordingInfo> recordingInfo)
    : recordingInfo_(recordingInfo ? std::move(recordingInfo) : std::make_shared<KLRecordingInfo>()) {}

std::shared_ptr<KLRecording> KLRecording::initWithData(std::shared_ptr<KLRecordingInfo> recordingInfo) {
  return std::make_shared<KLRecording>(std::move(recordingInfo));
}

bool KLRecording::isFullyRecorded() const {
  // Copied once, so the test and the comparison see the same value even if another thread sets the
  // end meanwhile.
  const auto end = endDate();
  return end && *end < platform::base::Clock::currentDate();
}

std::string KLRecording::getFormattedDurationString() const {
  const auto start = startDate();
  const auto end = endDate();
  if (!start || !end) return "";
  const double d = end->timeIntervalSinceDate(*start);
  // Dates come from 64-bit millisecond counts, so d is finite and far from
  // the 64-bit limits; the check keeps a corrupt value from becoming one.
  if (!std::isfinite(d) || std::fabs(d) > 9.0e15) return "";
  // Each part is cut towards zero: 5415.9 seconds give 1, 30 and 15. An end before the start makes
  // the parts negative: -90 seconds read "0h -1m -30s".
  const auto hours = static_cast<std::int64_t>(d / 3600.0);
  const auto minutes = static_cast<std::int64_t>(std::fmod(d, 3600.0) / 60.0);
  const auto seconds = static_cast<std::int64_t>(std::fmod(d, 60.0));
  return platform::base::format("%ih %im %is", hours, minutes, seconds);
}

std::string KLRecording::description() const {
  return platform::base::format(
      "\nRecording: %@\nChannel id: %@\nProgram id: %@\nStart date: %@\nEnd date: %@\nDuration: %@\nType: %@",
      textOrNil(title()), channelId(), programId(), dateText(startDate()), dateText(endDate()),
      getFormattedDurationString(), KLRecordingInfo::recordingTypeDescription(type()));
}

}  // namespace lumidor
