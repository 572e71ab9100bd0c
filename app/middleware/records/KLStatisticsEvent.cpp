/*
 * Builds viewing-statistics events and turns them into dictionaries. The base constructor captures
 * the current profile, the device and the start time; the subclasses add their own ids, storing a
 * missing one as empty text. Each subclass's toDictionary() starts from the base's dictionary and
 * adds its keys. The four watching kinds (live channel, film, recording, trailer) then fix the end
 * through p_endIfUnset(), so serialising one of them can change its state, while the bookmark and
 * advertisement kinds leave the end alone.
 */
#include "middleware/records/KLStatisticsEvent.h"

#include <cstdio>

#include "middleware/signin/KLDeviceManager.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "platform/base/Clock.h"
#include "platform/base/Format.h"
#include "platform/base/SystemLog.h"

namespace lumidor {

using platform::base::Any;
using platform::base::Dictionary;
using platform::base::SystemLog::write;

// ---- base ----

KLStatisticsEvent::KLStatisticsEvent(Any eventId) : eventId_(std::move(eventId)) {
  // Region and profile are captured once, so a later change of profile does not alter an event in
  // progress. Without a current user both stay null and toDictionary() leaves their keys out.
  if (auto user = KLUserManager::sharedInstance().getCurrentUser()) {
    regionId_ = user->regionId();
    profileUid_ = user->id();
  }
  std::string device = KLDeviceManager::sharedInstance().getDeviceUID();
  // An empty id leaves deviceUid_ unset, so its key is omitted rather than sent as empty text.
  if (!device.empty()) deviceUid_ = std::move(device);
  // Written without mutex_, since no other thread can reach the object during construction. An
  // event that never gets startTiming() is measured from its creation.
  start_ = timeInteval();
}

std::shared_ptr<KLStatisticsEvent> KLStatisticsEvent::initWithEventId(Any eventId) {
  return std::make_shared<KLStatisticsEvent>(std::move(eventId));
}

std::optional<std::int64_t> KLStatisticsEvent::start() const {
  std::lock_guard lock(mutex_);
  return start_;
}

std::optional<std::int64_t> KLStatisticsEvent::end() const {
  std::lock_guard lock(mutex_);
  return end_;
}

void KLStatisticsEvent::setStart(std::optional<std::int64_t> start) {
  std::lock_guard lock(mutex_);
  start_ = start;
}

void KLStatisticsEvent::setEnd(std::optional<std::int64_t> end) {
  std::lock_guard lock(mutex_);
  end_ = end;
}

// Overwrites the start set by the constructor. An end that is already set stays as it is.
void KLStatisticsEvent::startTiming() {
  std::int64_t now = timeInteval();
  setStart(now);
  write(platform::base::format("Statistics event started at: %@", Any(now)));
}

// Replaces an end that is already set, whether by an earlier stopTiming() or by p_endIfUnset().
void KLStatisticsEvent::stopTiming() {
  std::int64_t now = timeInteval();
  setEnd(now);
  write(platform::base::format("Statistics event stopped at: %@", Any(now)));
}

// Multiplying before the cast keeps the milliseconds of the fractional seconds, and the cast drops
// the rest: 12.3456 s becomes 12345. This is calendar time, so a clock set back during playback
// can put the end before the start; p_durationWithStart answers 0 then.
std::int64_t KLStatisticsEvent::timeInteval() {
  return static_cast<std::int64_t>(platform::base::Clock::currentDate().timeIntervalSince1970() * 1000.0);
}

// The result counts the second boundaries crossed, not the time elapsed: 1999 to 2000 gives 2 - 1
// = 1 after one millisecond, while 1000 to 1999 gives 0. The early return also keeps the unsigned
// result from wrapping when the end lies before the start.
std::uint64_t KLStatisticsEvent::p_durationWithStart(std::int64_t start, std::int64_t end) {
  if (start >= end) {
    write("Start is bigger or same as end. Returning 0 duration.");
    return 0;
  }
  return static_cast<std::uint64_t>(end / 1000 - start / 1000);
}

Dictionary KLStatisticsEvent::p_superProps() const { return Dictionary{{"eventId", eventId_}}; }

Dictionary KLStatisticsEvent::toDictionary() const {
  Dictionary d = p_superProps();
  // Local copies taken through the locking getters, so the checks and the uses below see the same
  // values.
  auto start = this->start();
  auto end = this->end();
  if (start && end) d.set("duration", Any(p_durationWithStart(*start, *end)));
  if (!regionId_.isNull()) d.set("regionId", regionId_);
  if (deviceUid_) d.set("deviceUid", Any(*deviceUid_));
  if (!profileUid_.isNull()) d.set("profileUid", profileUid_);
  if (start) d.set("ts", Any(*start));
  return d;
}

// Tests and sets the end under one lock, so two serialisations at once agree on it. end_ is
// assigned directly because setEnd() would lock the same non-recursive mutex again. The method is
// const, as toDictionary() is, which is why end_ is mutable.
std::pair<std::optional<std::int64_t>, std::int64_t> KLStatisticsEvent::p_endIfUnset() const {
  std::lock_guard lock(mutex_);
  if (!end_) end_ = timeInteval();
  return {start_, *end_};
}

// className() is virtual, so a subclass prints its own name.
std::string KLStatisticsEvent::description() const {
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
  return std::string("<") + className() + ": " + address + ">";
}

// ---- the seven kinds ----

namespace {

// Lets the subclasses send their id keys even for a missing id, unlike the base, which omits unset
// fields.
std::string textOrEmpty(std::optional<std::string> text) { return text ? std::move(*text) : std::string(); }

// The watching kinds measure up to the moment playback stopped (see
// p_endIfUnset) and put that duration in place of the base's.
void addDuration(Dictionary& d, const std::pair<std::optional<std::int64_t>, std::int64_t>& times) {
  // With the start cleared through setStart() there is nothing to measure, so no duration is
  // written.
  if (times.first) d.set("duration", Any(KLStatisticsEvent::p_durationWithStart(*times.first, times.second)));
}

}  // namespace

// The kind comes from the caller as eventId; nothing in the class ties it to one number.
KLLiveTVWatchedStatisticsEvent::KLLiveTVWatchedStatisticsEvent(std::optional<std::string> channelUid,
                                                               std::uint64_t channelType, std::int64_t eventId)
    : KLStatisticsEvent(Any(eventId)), channelUid_(textOrEmpty(std::move(channelUid))), channelType_(channelType) {}

std::shared_ptr<KLLiveTVWatchedStatisticsEvent> KLLiveTVWatchedStatisticsEvent::initWithChannelUid(
    std::optional<std::string> channelUid, std::uint64_t channelType, std::int64_t eventId) {
  return std::make_shared<KLLiveTVWatchedStatisticsEvent>(std::move(channelUid), channelType, eventId);
}

// When no end is set, the base adds no duration and addDuration supplies it after fixing the end.
// With start 10500 and end 15200 the value is 15 - 10 = 5 seconds.
Dictionary KLLiveTVWatchedStatisticsEvent::toDictionary() const {
  Dictionary d = KLStatisticsEvent::toDictionary();
  d.set("channelUid", Any(channelUid_));
  d.set("channelType", Any(channelType_));
  addDuration(d, p_endIfUnset());
  return d;
}

KLVODWatchedStatisticsEvent::KLVODWatchedStatisticsEvent(std::optional<std::string> infoUid,
                                                         std::optional<std::string> mediaUid, std::int64_t userId,
                                                         std::int64_t eventId)
    : KLStatisticsEvent(Any(eventId)),
      infoUid_(textOrEmpty(std::move(infoUid))),
      mediaUid_(textOrEmpty(std::move(mediaUid))),
      userId_(userId) {}

std::shared_ptr<KLVODWatchedStatisticsEvent> KLVODWatchedStatisticsEvent::initWithInfoUid(
    std::optional<std::string> infoUid, std::optional<std::string> mediaUid, std::int64_t userId,
    std::int64_t eventId) {
  return std::make_shared<KLVODWatchedStatisticsEvent>(std::move(infoUid), std::move(mediaUid), userId, eventId);
}

// userId is the number the caller passed in, separate from the profileUid that the base captured.
Dictionary KLVODWatchedStatisticsEvent::toDictionary() const {
  Dictionary d = KLStatisticsEvent::toDictionary();
  d.set("infoUid", Any(infoUid_));
  d.set("mediaUid", Any(mediaUid_));
  d.set("userId", Any(userId_));
  addDuration(d, p_endIfUnset());
  return d;
}

KLRecordingWatchedStatisticsEvent::KLRecordingWatchedStatisticsEvent(std::optional<std::string> programUid,
                                                                     std::int64_t eventId)
    : KLStatisticsEvent(Any(eventId)), programUid_(textOrEmpty(std::move(programUid))) {}

std::shared_ptr<KLRecordingWatchedStatisticsEvent> KLRecordingWatchedStatisticsEvent::initWithProgramUid(
    std::optional<std::string> programUid, std::int64_t eventId) {
  return std::make_shared<KLRecordingWatchedStatisticsEvent>(std::move(programUid), eventId);
}

// The recording bookmark event sends the same programUid key, so eventId is what marks the kind.
Dictionary KLRecordingWatchedStatisticsEvent::toDictionary() const {
  Dictionary d = KLStatisticsEvent::toDictionary();
  d.set("programUid", Any(programUid_));
  addDuration(d, p_endIfUnset());
  return d;
}

KLVODBookmarkCreatedStatisticsEvent::KLVODBookmarkCreatedStatisticsEvent(std::optional<std::string> mediaUid,
                                                                         std::int64_t eventId)
    : KLStatisticsEvent(Any(eventId)), mediaUid_(textOrEmpty(std::move(mediaUid))) {}

std::shared_ptr<KLVODBookmarkCreatedStatisticsEvent> KLVODBookmarkCreatedStatisticsEvent::initWithMediaUid(
    std::optional<std::string> mediaUid, std::int64_t eventId) {
  return std::make_shared<KLVODBookmarkCreatedStatisticsEvent>(std::move(mediaUid), eventId);
}

// There is no addDuration here, so serialising does not end the event. The base still reports a
// duration if an end was set before.
Dictionary KLVODBookmarkCreatedStatisticsEvent::toDictionary() const {
  Dictionary d = KLStatisticsEvent::toDictionary();
  d.set("mediaUid", Any(mediaUid_));
  return d;
}

KLProgramRecordingBookmarkCreatedStatisticsEvent::KLProgramRecordingBookmarkCreatedStatisticsEvent(
    std::optional<std::string> programUid, std::int64_t eventId)
    : KLStatisticsEvent(Any(eventId)), programUid_(textOrEmpty(std::move(programUid))) {}

std::shared_ptr<KLProgramRecordingBookmarkCreatedStatisticsEvent>
KLProgramRecordingBookmarkCreatedStatisticsEvent::initWithProgramUid(std::optional<std::string> programUid,
                                                                     std::int64_t eventId) {
  return std::make_shared<KLProgramRecordingBookmarkCreatedStatisticsEvent>(std::move(programUid), eventId);
}

// Like the film bookmark, this leaves an unset end unset; the event is then placed in time by its
// start, sent as "ts".
Dictionary KLProgramRecordingBookmarkCreatedStatisticsEvent::toDictionary() const {
  Dictionary d = KLStatisticsEvent::toDictionary();
  d.set("programUid", Any(programUid_));
  return d;
}

KLVODTrailerWatchedStatisticsEvent::KLVODTrailerWatchedStatisticsEvent(std::optional<std::string> mediaUid,
                                                                       std::int64_t eventId)
    : KLStatisticsEvent(Any(eventId)), mediaUid_(textOrEmpty(std::move(mediaUid))) {}

std::shared_ptr<KLVODTrailerWatchedStatisticsEvent> KLVODTrailerWatchedStatisticsEvent::initWithMediaUid(
    std::optional<std::string> mediaUid, std::int64_t eventId) {
  return std::make_shared<KLVODTrailerWatchedStatisticsEvent>(std::move(mediaUid), eventId);
}

// The film and film bookmark events send mediaUid too; of these, the bookmark alone does not fix
// its end here.
Dictionary KLVODTrailerWatchedStatisticsEvent::toDictionary() const {
  Dictionary d = KLStatisticsEvent::toDictionary();
  d.set("mediaUid", Any(mediaUid_));
  addDuration(d, p_endIfUnset());
  return d;
}

KLVODAdvertisingStatisticsEvent::KLVODAdvertisingStatisticsEvent(std::optional<std::string> advertisementId,
                                                                 std::int64_t eventId)
    : KLStatisticsEvent(Any(eventId)), advertisementId_(textOrEmpty(std::move(advertisementId))) {}

std::shared_ptr<KLVODAdvertisingStatisticsEvent> KLVODAdvertisingStatisticsEvent::initWithAdvertisementId(
    std::optional<std::string> advertisementId, std::int64_t eventId) {
  return std::make_shared<KLVODAdvertisingStatisticsEvent>(std::move(advertisementId), eventId);
}

// Adds no duration of its own, so an event without an end carries just its start.
Dictionary KLVODAdvertisingStatisticsEvent::toDictionary() const {
  Dictionary d = KLStatisticsEvent::toDictionary();
  d.set("adUid", Any(advertisementId_));
  return d;
}

}  // namespace lumidor
