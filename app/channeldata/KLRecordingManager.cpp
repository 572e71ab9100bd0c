/*
 * Reads and changes the user's recordings, series recordings and time-shift limits through the
 * middleware, and keeps the answers in the shared cache. The user-recordings entry holds just ids,
 * by recording, programme and channel; each recording is cached under its own key, so lists are
 * built by looking the ids up. Changes are sent to the middleware and the cached entries are
 * mended once it has agreed, under one lock for recordings and another for series. A push message
 * about changed resources drops the matching entry. Static initialisation also installs the
 * look-ups that records use.
 */
#include "channeldata/KLRecordingManager.h"
#include "middleware/records/KLRecordLookups.h"

#include <algorithm>
#include <utility>

#include "channeldata/KLChannelManager.h"
#include "channeldata/KLEpgManager.h"
#include "channeldata/KLUserChannel.h"
#include "core/KLCacheManager.h"
#include "core/KLError.h"
#include "core/KLEventManager.h"
#include "core/KLLogger.h"
#include "middleware/push/KLBSMessage.h"
#include "middleware/records/KLChannelTimeshiftInfo.h"
#include "middleware/records/KLProgram.h"
#include "middleware/records/KLQuota.h"
#include "middleware/records/KLRecording.h"
#include "middleware/records/KLRecordingInfo.h"
#include "middleware/rest/KLRecordingRequestsSupport.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/records/KLSeriesRecordings.h"
#include "middleware/records/KLSeriesRecordingsInfo.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "middleware/records/KLUserRecordingsData.h"
#include "middleware/responses/KLUserSeriesRecordingsResponse.h"
#include "platform/base/Format.h"
#include "platform/base/SystemLog.h"
#include "platform/foundation/TextICU.h"

namespace lumidor {

using platform::base::Any;
using platform::base::Dictionary;
using platform::base::ErrorPtr;

namespace {

Any region() { return KLUserManager::sharedInstance().getRegion(); }

// Null when nobody is signed in; the cache keys are then built with that null.
Any userId() {
  auto user = KLUserManager::sharedInstance().getCurrentUser();
  return user ? user->id() : Any();
}

// Time-shift limits are keyed by region alone, so users of one region share the entry.
std::string timeshiftKey() { return platform::base::format("%@", region()); }
std::string userRecordingsKey() { return platform::base::format("%@-%@", region(), userId()); }
// The same text as the user-recordings key. The two entries are told apart by their cache type, so
// it must be passed along with the key.
std::string seriesRecordingsKey() { return platform::base::format("%@-%@", region(), userId()); }
std::string recordingKey(const std::string& recordingId) {
  return KLRecordingRequestsSupport::recordingCacheKey(region(), recordingId);
}

// Turns a missing text into a null value, so it can go into a format or a key like one that is
// present.
Any recordingManagerTextAny(const std::optional<std::string>& text) { return text ? Any(*text) : Any(); }

// Finds a channel's limits by its id as an integer. A null id matches nothing, instead of being
// turned into a number and looked up.
std::shared_ptr<KLChannelTimeshiftInfo> entryOf(const KLChannelTimeshiftInfoMap& map, const Any& channelId) {
  if (channelId.isNull()) return nullptr;
  auto it = map.find(channelId.intValue());
  return it == map.end() ? nullptr : it->second;
}

KLUserRecordingsDataPtr cachedUserRecordings() {
  return KLCacheManager::sharedInstance().getObject<KLUserRecordingsData>(userRecordingsKey(),
                                                                         KLCacheType::USER_RECORDINGS);
}

void storeUserRecordings(const KLUserRecordingsDataPtr& data) {
  KLCacheManager::sharedInstance().setObject(data, userRecordingsKey(), KLCacheType::USER_RECORDINGS);
}

// Returns the dictionary by value, so a changed one has to go back through storeSeries. The null
// that invalidateSeriesCache stores must read as no entry here, or the next call would not fetch
// again.
std::optional<Dictionary> cachedSeries() {
  const Any entry = KLCacheManager::sharedInstance().objectForKey(seriesRecordingsKey(),
                                                                 KLCacheType::USER_SERIES_RECORDINGS);
  if (const Dictionary* series = entry.getDictionary()) return *series;
  return std::nullopt;
}

void storeSeries(Dictionary series) {
  KLCacheManager::sharedInstance().setObject(Any(std::move(series)), seriesRecordingsKey(),
                                             KLCacheType::USER_SERIES_RECORDINGS);
}

void setErrorCode(ErrorPtr* error, long code) { platform::base::setError(error, KLError::errorWithCode(code)); }

}  // namespace

KLRecordingManager& KLRecordingManager::sharedInstance() {
  // Created on first use and not deleted, so the event listener registered with its address in the
  // constructor stays valid until the process ends.
  static KLRecordingManager* instance = new KLRecordingManager();
  return *instance;
}

KLRecordingManager::KLRecordingManager() {
  registerForEvents();
  KLLogger::logInfo("Loaded RecordingManager.");
}

// The channel is part of the key because a series is recorded per channel: series S1 on channel 12
// gives "S1-12", and on channel 14 another entry.
std::string KLRecordingManager::seriesKey(const Any& seriesUid, const Any& channelId) {
  return platform::base::format("%@-%@", seriesUid, channelId);
}

// ---- time-shift ----

std::shared_ptr<KLChannelTimeshiftInfo> KLRecordingManager::getTimeshiftInfoForChannelId(const Any& channelId,
                                                                                         ErrorPtr* error) {
  auto& cache = KLCacheManager::sharedInstance();
  const std::string key = timeshiftKey();
  // A cached map counts as the region's full answer. A channel that is not in it gets error 20017
  // without a new request.
  if (auto cached = cache.getObject<KLChannelTimeshiftInfoMap>(key, KLCacheType::TIMESHIFT_INFO)) {
    if (auto entry = entryOf(*cached, channelId)) return entry;
    ErrorPtr notFound = KLError::errorWithCode(20017);
    KLLog(3, "Failed to get timeshift info for channelId: %@ Error: %@", channelId, notFound->localizedDescription());
    platform::base::setError(error, notFound);
    return nullptr;
  }
  auto fetched = KLRestAPIManager::sharedInstance().requestChannelTimeshiftInfo();
  std::shared_ptr<KLChannelTimeshiftInfo> entry;
  if (fetched) {
    auto map = std::make_shared<KLChannelTimeshiftInfoMap>(std::move(*fetched));
    // Stored even when the asked channel is not in it, so later calls for other channels are
    // answered from the cache.
    cache.setObject(map, key, KLCacheType::TIMESHIFT_INFO);
    entry = entryOf(*map, channelId);
  }
  // With a null id on an empty cache the call merely loads the map, which is no failure, so
  // nothing is logged.
  if (!entry && !channelId.isNull()) KLLog(3, "Could not fetch timeshift info for channelId %@!", channelId);
  return entry;
}

std::shared_ptr<KLRecordingInfo> KLRecordingManager::getTimeshiftRecordingForProgramId(const Any& programId,
                                                                                       ErrorPtr* error) {
  // The programme is needed first: its channel goes into the request, and its times give the
  // deltas below.
  auto program = KLEpgManager::getProgramById(programId, nullptr);
  if (!program) {
    ErrorPtr notFound = KLError::errorWithCode(20000);
    KLLog(3, "%@", notFound->localizedDescription());
    platform::base::setError(error, notFound);
    return nullptr;
  }
  auto recordings = KLRestAPIManager::sharedInstance().requestTimeshiftRecordingForChannelId(program->channelId(),
                                                                                            program->id());
  if (!recordings) {
    KLLog(3, "Could not fetch timeshift recording for programId %@!", programId);
    return nullptr;
  }
  for (const auto& [id, value] : *recordings) {
    auto recording = value.getObject<KLRecordingInfo>();
    // The first time-shift recording in the answer is the one returned; entries of other types are
    // passed over.
    if (!recording || recording->type() != KLRecordingTypeTimeshift) continue;
    // Where the programme lies inside the rolling recording.
    if (auto start = recording->startDate()) {
      // In seconds from the start of the recording: one that began at 18:00 and a programme at
      // 20:15 give 8100.
      recording->setStartDelta(program->startDate().timeIntervalSinceDate(*start));
    }
    // Measured from the recording's end, so usually negative: a programme ending at 21:00 in a
    // recording that runs to 22:00 gives -3600.
    if (auto end = recording->endDate()) recording->setEndDelta(program->endDate().timeIntervalSinceDate(*end));
    return recording;
  }
  return nullptr;
}

std::shared_ptr<KLRecordingInfo> KLRecordingManager::getTimeshiftRecordingInfoForProgramId(const Any& programId) {
  auto recording = getTimeshiftRecordingForProgramId(programId, nullptr);
  if (!recording) KLLog(3, "Could not get timeshift recording media resources for programId %@!", programId);
  return recording;
}

// ---- recordings ----

std::shared_ptr<KLRecordingInfo> KLRecordingManager::getRecordingInfoWithUid(const std::string& recordingId) {
  auto& cache = KLCacheManager::sharedInstance();
  const std::string key = recordingKey(recordingId);
  // Takes no lock of its own, so two callers that both miss may both ask, and the later answer
  // stays. A failed request is not cached and is tried again on the next call.
  if (auto cached = cache.getObject<KLRecordingInfo>(key, KLCacheType::RECORDINGS)) return cached;
  auto fetched = KLRestAPIManager::sharedInstance().requestRecordingWithUid(recordingId);
  if (fetched) cache.setObject(fetched, key, KLCacheType::RECORDINGS);
  return fetched;
}

KLRecordingManager::RecordingPtr KLRecordingManager::getRecordingById(const std::string& recordingId, ErrorPtr* error) {
  if (auto info = getRecordingInfoWithUid(recordingId)) return KLRecording::initWithData(std::move(info));
  ErrorPtr notFound = KLError::errorWithCode(20002);
  KLLog(3, "%@", notFound->localizedDescription());
  platform::base::setError(error, notFound);
  return nullptr;
}

// Goes from programme to recording id through the cached map, then looks the recording up. A
// programme with no recording gives nullptr and no error; an error is set only when a mapped id
// can no longer be read.
KLRecordingManager::RecordingPtr KLRecordingManager::getRecordingByProgramId(const Any& programId, ErrorPtr* error) {
  auto data = fetchUserRecordingsCacheData();
  if (!data || programId.isNull()) return nullptr;
  const auto recordingId = data->programRecordingsMap()->objectForKey(programId);
  if (!recordingId) return nullptr;
  return getRecordingById(*recordingId, error);
}

std::vector<KLRecordingManager::RecordingPtr> KLRecordingManager::getRecordings() {
  auto data = fetchUserRecordingsCacheData();
  std::vector<RecordingPtr> recordings;
  if (!data) return recordings;
  // A snapshot of the ids: the look-ups below may ask the middleware and
  // must not hold the maps' lock.
  for (const auto& recordingId : data->allUserRecordingsMap()->allValues()) {
    // An id whose recording can no longer be had (its entry expired and the
    // middleware no longer answers it) is left out rather than listed empty.
    if (auto recording = getRecordingById(recordingId, nullptr)) recordings.push_back(std::move(recording));
  }
  std::stable_sort(recordings.begin(), recordings.end(), [](const RecordingPtr& a, const RecordingPtr& b) {
    const auto left = a->startDate();
    const auto right = b->startDate();
    // Recordings without a start come first. Two of them compare as equal and keep their order,
    // which leaves this a valid ordering for the sort.
    if (!left || !right) return !left && right;
    return *left < *right;
  });
  return recordings;
}

std::shared_ptr<KLQuota> KLRecordingManager::getQuota() {
  return KLRestAPIManager::sharedInstance().requestRecordingsQuotaInfo();
}

std::optional<KLRecordingManager::MediaResources> KLRecordingManager::getMediaResourcesForRecordingUid(
    const std::string& recordingId) {
  // Goes past the cached recording to the middleware on each call, and does not store the answer.
  auto recording = KLRestAPIManager::sharedInstance().requestRecordingWithUid(recordingId);
  if (!recording) {
    KLLog(3, "Could not fetch media resources for recordingId %@", recordingId);
    return std::nullopt;
  }
  return recording->mediaResources();
}

// ---- the user-recordings entry ----

std::shared_ptr<KLUserRecordingsData> KLRecordingManager::fetchUserRecordingsCacheData() {
  // Held through all the requests below, so a second caller waits and then finds the finished
  // entry instead of fetching the same list again. Callers such as startInstantRecording and
  // onEventReceived already hold this lock, so it must be one that the same thread can take twice.
  std::lock_guard lock(sharedInstance().recordingsLockingObject());
  if (auto cached = cachedUserRecordings()) return cached;

  // The list brings ids alone. Each is then looked up on its own, which may cost one more request
  // per id that is not cached.
  const auto ids = KLRestAPIManager::sharedInstance().requestUserRecordings();
  auto all = std::make_shared<KLRecordingIdMap>();
  auto programs = std::make_shared<KLRecordingIdMap>();
  auto instants = std::make_shared<KLRecordingIdMap>();
  for (const auto& id : ids) {
    auto info = getRecordingInfoWithUid(id);
    if (!info) continue;
    const auto type = info->type();
    // An instant recording still running (started on another device, or
    // before this list was last fetched) is kept too: the player's panel
    // lists it and a second start on its channel is not sent.
    const bool running = info->isInstantRecordingRunning();
    if (type != KLRecordingTypeTimeshift && type != KLRecordingTypeSeries && !running) continue;
    // The three maps all hold recording ids but differ in their keys: the id itself here, the
    // channel for running instant recordings, and the programme where there is one. By channel
    // there is thus room for one running recording each.
    all->setObject(id, Any(id));
    if (running) instants->setObject(id, info->channelId());
    if (const Any programId = info->programId(); !programId.isNull()) programs->setObject(id, programId);
  }
  auto data = KLUserRecordingsData::initWithData(all, programs, instants);
  storeUserRecordings(data);
  return data;
}

// Adds one recording to the user-recordings entry without fetching the list again. Adding it twice
// leaves one, since its own id is the key.
void KLRecordingManager::updateRecodingsCacheWithData(const RecordingPtr& recording) {
  if (!recording || !recording->id()) return;
  std::lock_guard lock(sharedInstance().recordingsLockingObject());
  auto data = cachedUserRecordings();
  if (!data) data = KLUserRecordingsData::initWithData(nullptr, nullptr, nullptr);
  const std::string id = *recording->id();
  data->allUserRecordingsMap()->setObject(id, Any(id));
  // Only a recording that is still running takes the channel's place, because
  // startInstantRecording reads that place as a reason to refuse.
  if (recording->isInstantRecordingRunning()) data->instantRecordingsMap()->setObject(id, recording->channelId());
  if (const Any programId = recording->programId(); !programId.isNull()) {
    data->programRecordingsMap()->setObject(id, programId);
  }
  storeUserRecordings(data);
}

// Takes a recording out of the id maps and drops its own cached copy. The caller must pass the
// recording as read earlier, since its programme and channel ids are needed to find the keys.
void KLRecordingManager::removeRecordingFromCacheById(const RecordingPtr& recording) {
  if (!recording || !recording->id()) return;
  const std::string id = *recording->id();
  {
    std::lock_guard lock(sharedInstance().recordingsLockingObject());
    if (auto data = cachedUserRecordings()) {
      data->allUserRecordingsMap()->removeObjectForKey(Any(id));
      if (const Any programId = recording->programId(); !programId.isNull()) {
        data->programRecordingsMap()->removeObjectForKey(programId);
      }
      // The place is keyed by channel, so the id is looked for first: a different recording
      // running on the same channel must keep its place.
      if (data->instantRecordingsMap()->containsValue(id)) {
        data->instantRecordingsMap()->removeObjectForKey(recording->channelId());
      }
      storeUserRecordings(data);
    }
  }
  // Dropped even if no user-recordings entry was cached. The next look-up of this id then asks the
  // middleware, which stopRecording counts on.
  KLCacheManager::sharedInstance().removeObjectForKey(recordingKey(id), KLCacheType::RECORDINGS);
}

// ---- changes ----

namespace {

// Why a programme recording of `program` would not be started, asked
// before the middleware is: the programme's own answer (recordable in its
// time-shift window, or a future programme that is recordable itself and on
// a channel that records programmes; neither barred and both watchable),
// then its channel, which must record programmes.
enum class ProgramRefusal { none, programme, noChannel, channel };

// The programme's own answer is asked first, which spares the channel look-up when it already
// refuses. The channel is handed out also when it is the one that refuses, as the caller logs its
// id.
ProgramRefusal programRefusal(const KLProgram& program, std::shared_ptr<KLUserChannel>* channelOut, ErrorPtr* error) {
  if (!program.isProgramRecordable()) return ProgramRefusal::programme;
  auto channel = KLChannelManager::getChannelById(program.channelId(), error);
  if (!channel) return ProgramRefusal::noChannel;
  const bool records = channel->isProgramRecordable();
  if (channelOut) *channelOut = std::move(channel);
  return records ? ProgramRefusal::none : ProgramRefusal::channel;
}

KLRecordingManager::RecordingPtr startProgramRecording(const Any& programId, ErrorPtr* error) {
  auto program = KLEpgManager::getProgramById(programId, nullptr);
  if (!program) return nullptr;
  std::shared_ptr<KLUserChannel> channel;
  // Among these refusals only the failed channel look-up passes the caller's error on; the others
  // return nullptr with a log line. adoptRecording tells the cases apart by whether an error was
  // set.
  switch (programRefusal(*program, &channel, error)) {
    case ProgramRefusal::programme:
      KLLog(3, "Start recording: Program id %@ is not recordable or is not in future!", programId);
      return nullptr;
    case ProgramRefusal::noChannel:
      return nullptr;
    case ProgramRefusal::channel:
      KLLog(3, "Start recording: Program id %@ is not recordable on channel id %@!", programId, channel->id());
      return nullptr;
    case ProgramRefusal::none:
      break;
  }
  // An existing recording also ends in nullptr without an error, so the caller has to look the
  // programme up itself to tell it from a refusal.
  if (KLRecordingManager::getRecordingByProgramId(programId, nullptr)) {
    KLLog(3, "Start recording: Program id %@ is already recording!", programId);
    return nullptr;
  }
  auto recordingId =
      KLRestAPIManager::sharedInstance().requestStartRecordingForType(KLRecordingTypeProgram, programId, error);
  if (!recordingId) {
    KLLog(3, "Start recording: Could not start recording for program id %@!", programId);
    return nullptr;
  }
  auto recording = KLRecordingManager::getRecordingById(*recordingId, nullptr);
  // Puts the new id into the cached maps, so the next getRecordingByProgramId finds it and a
  // second start is turned down.
  if (recording) KLRecordingManager::updateRecodingsCacheWithData(recording);
  return recording;
}

// Starts recording what a channel is showing, at most one at a time per channel as far as the
// cached maps know. Unlike a programme start, a recording that cannot be read back is logged here.
KLRecordingManager::RecordingPtr startInstantRecording(const Any& channelId, ErrorPtr* error) {
  auto channel = KLChannelManager::getChannelById(channelId, error);
  if (!channel) return nullptr;
  if (!channel->isInstantRecordable()) {
    KLLog(3, "Start recording: Channel id %@ is not instant recordable!", channelId);
    return nullptr;
  }
  const Any channelKey = channel->id();
  {
    auto& manager = KLRecordingManager::sharedInstance();
    // Keeps the maps still between reading the channel's place and clearing it. The fetch inside
    // takes the same lock again. The lock is released before the start request goes out.
    std::lock_guard lock(manager.recordingsLockingObject());
    if (auto data = KLRecordingManager::fetchUserRecordingsCacheData()) {
      if (auto previousId = data->instantRecordingsMap()->objectForKey(channelKey)) {
        auto previous = KLRecordingManager::getRecordingById(*previousId, nullptr);
        // The map may still name a recording that has since ended. Only one that still reports
        // itself as running blocks the start; otherwise the place is cleared and the start goes
        // on.
        if (previous && previous->isInstantRecordingRunning()) {
          KLLog(3, "Start recording: There is already an instant recording runing for channel id %@, recording id %@",
                channelId, *previousId);
          return nullptr;
        }
        data->instantRecordingsMap()->removeObjectForKey(channelKey);
      }
    }
  }
  auto recordingId =
      KLRestAPIManager::sharedInstance().requestStartRecordingForType(KLRecordingTypeInstant, channelId, error);
  if (!recordingId) {
    KLLog(3, "Start recording: Could not start instant recording for channel id %@!", channelId);
    return nullptr;
  }
  auto recording = KLRecordingManager::getRecordingById(*recordingId, nullptr);
  if (!recording) {
    KLLog(3, "Start recording: Could not fetch new instant recording data for channel id %@!", channelId);
    return nullptr;
  }
  KLRecordingManager::updateRecodingsCacheWithData(recording);
  return recording;
}

}  // namespace

KLRecordingManager::RecordingPtr KLRecordingManager::startRecording(std::uint64_t type, const Any& contentId,
                                                                    ErrorPtr* error) {
  // Fills the user-recordings entry beforehand, so the new recording is later added to the full
  // list instead of becoming the sole one in a fresh entry.
  fetchUserRecordingsCacheData();
  // The content id is a programme id for the first type and a channel id for the second. Other
  // types are refused with a log line and no error set.
  switch (type) {
    case KLRecordingTypeProgram:
      return startProgramRecording(contentId, error);
    case KLRecordingTypeInstant:
      return startInstantRecording(contentId, error);
    default:
      KLLog(3, "Start recording: Invalid recording type!");
      return nullptr;
  }
}

bool KLRecordingManager::stopRecording(const std::string& recordingId, ErrorPtr* error) {
  auto recording = getRecordingById(recordingId, error);
  if (!recording) return false;
  // Only instant recordings can be stopped this way. Any other type gets error 20003, and the
  // middleware is not asked.
  if (recording->type() != KLRecordingTypeInstant) {
    KLLog(3, "Stop recording: invalid recording type for recording id %@", recordingId);
    setErrorCode(error, 20003);
    return false;
  }
  if (!KLRestAPIManager::sharedInstance().requestStopRecording(recordingId)) {
    KLLog(3, "Stop recording: Recording with id %@ could not be stoped!", recordingId);
    setErrorCode(error, 20003);
    return false;
  }
  // Must come before the look-up below: with the old copy still cached, that look-up would answer
  // the recording as it was while running.
  removeRecordingFromCacheById(recording);
  auto fresh = getRecordingById(recordingId, nullptr);
  {
    std::lock_guard lock(sharedInstance().recordingsLockingObject());
    // Clears the channel's place whatever id it holds, where the removal above does so only for a
    // matching id. A recording without a channel has no place to clear.
    if (auto data = cachedUserRecordings(); data && !recording->channelId().isNull()) {
      data->instantRecordingsMap()->removeObjectForKey(recording->channelId());
      storeUserRecordings(data);
    }
  }
  // The middleware has stopped it: that is the answer, whether or not the
  // stopped recording can be read back now. Without it the recording stays
  // out of the cache until the next fetch brings it.
  if (fresh) updateRecodingsCacheWithData(fresh);
  return true;
}

bool KLRecordingManager::deleteRecording(const std::string& recordingId, ErrorPtr* error) {
  // Read before the request because removing it from the maps needs its programme and channel ids.
  // An id that cannot be read ends here with error 20002, and no delete is sent.
  auto recording = getRecordingById(recordingId, error);
  if (!recording) return false;
  if (KLRestAPIManager::sharedInstance().requestDeleteRecording(recordingId, error)) {
    removeRecordingFromCacheById(recording);
    return true;
  }
  KLLog(3, "Delete recording: Recording with id %@ could not be deleted!", recordingId);
  return false;
}

bool KLRecordingManager::adoptRecording(const Any& programId, ErrorPtr* error) {
  // Collected apart from the caller's error, so that a start which failed with a reason can be
  // told from one that merely had nothing to do.
  ErrorPtr startError;
  auto recording = startRecording(KLRecordingTypeProgram, programId, &startError);
  if (startError) {
    platform::base::setError(error, startError);
    return false;
  }
  if (recording) {
    platform::base::SystemLog::write(
        platform::base::format("Addopted Recording with id %@", recordingManagerTextAny(recording->id())));
    return true;
  }
  // Nothing started and no error: the line goes out with no new id; a
  // programme already being recorded has nothing to start and is no
  // failure; a start refused (the programme or its channel does not record,
  // the start logged why) is one, never reported as kept.
  platform::base::SystemLog::write(platform::base::format("Addopted Recording with id %@", Any()));
  return getRecordingByProgramId(programId, nullptr) != nullptr;
}

// Turns one episode of a series recording into a recording of the user's own: the middleware
// adopts it, then the id moves from the cached series to the cached recordings.
bool KLRecordingManager::adoptEpisode(const std::string& recordingId, ErrorPtr* error) {
  auto recording = getRecordingById(recordingId, error);
  if (!recording) return false;
  const auto seriesUid = recording->seriesUid();
  if (!seriesUid || seriesUid->empty()) {
    KLLog(3, "Adopt episode: Recording with id %@ does not belong to a series!", recordingId);
    setErrorCode(error, 20003);
    return false;
  }
  // The middleware's own reason is not asked for; the caller gets error 20003 for a refused
  // adoption.
  auto adopted = KLRestAPIManager::sharedInstance().requestAdoptSeriesEpisode(recordingId, nullptr);
  if (!adopted) {
    KLLog(3, "Adopt episode: Failed to adoprt recording with id %@!", recordingId);
    setErrorCode(error, 20003);
    return false;
  }
  {
    // Covers reading the episode list and writing it back, so a change made in between is not
    // lost. The look-up inside takes the same lock again. The block ends before the recordings
    // lock is taken below, so the two are not held together.
    std::lock_guard lock(sharedInstance().seriesLockingObject());
    if (auto series = getSeriesRecordingBySeriesUId(*seriesUid, recording->channelId())) {
      auto info = series->getSeriesRecordingsInfo();
      platform::base::Array episodes = info->episodes();
      auto it = std::find_if(episodes.begin(), episodes.end(),
                             [&](const Any& episode) { return episode.stringValue() == recordingId; });
      if (it != episodes.end()) {
        episodes.erase(it);
        // The shortened list is set on the series' info object itself; the dictionary is not
        // stored again.
        info->setEpisodes(std::move(episodes));
      }
    }
  }
  updateRecodingsCacheWithData(KLRecording::initWithData(std::move(adopted)));
  return true;
}

// ---- series ----

std::optional<Dictionary> KLRecordingManager::getSeriesRecordingsDictionaryWithError(ErrorPtr* error) {
  // Held during the request too, so callers arriving together cause one fetch and the rest read
  // the stored result.
  std::lock_guard lock(sharedInstance().seriesLockingObject());
  if (auto cached = cachedSeries()) return cached;
  auto request = KLRestAPIManager::sharedInstance().requestUserSeries(std::nullopt, Any());
  const auto answered = request->series();
  // Only a missing list together with an error is a failure, and then nothing is cached, so the
  // next call asks again. An answer with neither list nor error is stored as an empty dictionary
  // and counts as having no series.
  if (!answered && request->error()) {
    platform::base::setError(error, request->error());
    return std::nullopt;
  }
  Dictionary series;
  if (answered) {
    for (const auto& [key, value] : *answered) {
      auto info = value.getObject<KLSeriesRecordingsInfo>();
      if (!info) continue;
      // The key is built from the info's own series and channel, not taken from the answer, so it
      // matches the key other methods build for their look-ups.
      series.set(seriesKey(recordingManagerTextAny(info->seriesUid()), info->channelId()),
                 Any::object(KLSeriesRecordings::initWithData(info)));
    }
  }
  storeSeries(series);
  return series;
}

std::vector<KLRecordingManager::SeriesPtr> KLRecordingManager::getSeriesRecordingsWithError(ErrorPtr* error) {
  std::vector<std::pair<std::string, SeriesPtr>> titled;
  // On failure the error is set for the caller and the list stays empty.
  if (auto series = getSeriesRecordingsDictionaryWithError(error)) {
    for (const auto& [key, value] : *series) {
      // Titles may ask the middleware: each is read once, before sorting.
      if (auto entry = value.getObject<KLSeriesRecordings>()) titled.emplace_back(entry->seriesTitle().value_or(""), entry);
    }
  }
  // Sorted without regard to case. A series without a title has an empty one and comes first;
  // equal titles keep the order the dictionary gave them.
  std::stable_sort(titled.begin(), titled.end(), [](const auto& a, const auto& b) {
    return platform::foundation::caseInsensitiveCompare(a.first, b.first) < 0;
  });
  std::vector<SeriesPtr> sorted;
  sorted.reserve(titled.size());
  for (auto& [title, entry] : titled) sorted.push_back(std::move(entry));
  return sorted;
}

KLRecordingManager::SeriesPtr KLRecordingManager::getSeriesRecordingBySeriesUId(const std::string& seriesUid,
                                                                               const Any& andChannelId) {
  // The error of a failed load is dropped, so callers cannot tell it from a series that is not
  // there: both give nullptr.
  auto series = getSeriesRecordingsDictionaryWithError(nullptr);
  if (!series) return nullptr;
  return (*series)[seriesKey(Any(seriesUid), andChannelId)].getObject<KLSeriesRecordings>();
}

bool KLRecordingManager::startSeriesRecordingByProgramId(const Any& programId, const Any& andChannelId,
                                                         ErrorPtr* error) {
  auto program = KLEpgManager::getProgramById(programId, nullptr);
  // The programme must be known, be on the given channel and belong to a series; otherwise error
  // 20003 is set before any start is sent. Channel ids are compared as text, so a number 12 and a
  // text "12" match.
  if (!program || program->channelId().stringValue() != andChannelId.stringValue() || program->seriesUid().empty()) {
    setErrorCode(error, 20003);
    return false;
  }
  auto& api = KLRestAPIManager::sharedInstance();
  auto seriesUid = api.requestStartSeriesRecording(programId, andChannelId, error);
  if (!seriesUid) return false;
  // The start answers with just the series uid, so its data is read back, limited to this series
  // and channel.
  auto request = api.requestUserSeries(*seriesUid, andChannelId);
  if (request->error()) {
    platform::base::setError(error, request->error());
    return false;
  }
  const auto answered = request->series();
  // This relies on the answer's keys having the form seriesKey builds, uid and channel joined by a
  // hyphen. A missing entry ends in error 20003.
  auto info = answered ? (*answered)[seriesKey(Any(*seriesUid), andChannelId)].getObject<KLSeriesRecordingsInfo>()
                       : nullptr;
  if (!info) {
    setErrorCode(error, 20003);
    return false;
  }
  // Taken after the requests, so other callers do not wait on the middleware, and held from
  // reading the dictionary to storing it.
  std::lock_guard lock(sharedInstance().seriesLockingObject());
  Dictionary series = cachedSeries().value_or(Dictionary{});
  series.set(seriesKey(recordingManagerTextAny(info->seriesUid()), info->channelId()),
             Any::object(KLSeriesRecordings::initWithData(info)));
  storeSeries(std::move(series));
  return true;
}

bool KLRecordingManager::cancelSeriesBySeriesId(const std::string& seriesUid, const Any& andChannelId,
                                                ErrorPtr* error) {
  // This check may itself load the series. An unknown one gets error 20002 and no request is sent.
  if (!getSeriesRecordingBySeriesUId(seriesUid, andChannelId)) {
    KLLog(3, "Cancel series recording: Could not find series recording for series uid %@ and channel id %@!",
          seriesUid, andChannelId);
    setErrorCode(error, 20002);
    return false;
  }
  if (!KLRestAPIManager::sharedInstance().requestDeleteSeriesRecording(seriesUid, andChannelId, error)) {
    KLLog(3, "Cancel series recording: Failed to cancel series recording for series uid %@ and channel id %@!",
          seriesUid, andChannelId);
    return false;
  }
  std::lock_guard lock(sharedInstance().seriesLockingObject());
  // Read again under the lock, as the entry may have changed or been dropped while the middleware
  // was asked. Without an entry there is nothing to mend.
  if (auto series = cachedSeries()) {
    const std::string key = seriesKey(Any(seriesUid), andChannelId);
    // The series must be read before its key is erased, because its episode ids are needed to drop
    // the cached recordings.
    if (auto removed = (*series)[key].getObject<KLSeriesRecordings>()) {
      // Its episodes are gone from the middleware too: their next look-up
      // must ask again rather than answer a deleted recording.
      for (const auto& episodeId : removed->getSeriesRecordingsInfo()->episodeIds()) {
        KLCacheManager::sharedInstance().removeObjectForKey(recordingKey(episodeId), KLCacheType::RECORDINGS);
      }
    }
    series->erase(key);
    storeSeries(std::move(*series));
  }
  return true;
}

// ---- invalidation and push ----

void KLRecordingManager::invalidateRecordingsCache() {
  std::lock_guard lock(recordingsLockingObject_);
  // Stores a null in place of the entry, which cachedUserRecordings must read as absent for the
  // next fetch to ask again. The key is built now, so just the entry of the current region and
  // user is dropped.
  KLCacheManager::sharedInstance().setObject(Any(), userRecordingsKey(), KLCacheType::USER_RECORDINGS);
}

void KLRecordingManager::invalidateSeriesCache() {
  std::lock_guard lock(seriesLockingObject_);
  // Drops the dictionary alone; recordings of its episodes stay cached under their own keys.
  KLCacheManager::sharedInstance().setObject(Any(), seriesRecordingsKey(), KLCacheType::USER_SERIES_RECORDINGS);
}

void KLRecordingManager::registerForEvents() {
  KLEventManager::listenForEvent(KLEventMessagingClientMessageReceived, this,
                                 [this](const platform::foundation::Notification& n) { onEventReceived(n); });
}

// Passes over anything but a resource-changed message with a readable body. Recordings are fetched
// again at once, while series are only dropped and wait for the next reader.
void KLRecordingManager::onEventReceived(const platform::foundation::Notification& notification) {
  if (KLEventManager::getTypeForEvent(notification) != KLEventMessagingClientMessageReceived) return;
  const auto message = KLEventManager::getObjectForEvent(notification).getObject<KLBSMessage>();
  if (!message || message->type() != KLBSMessageTypeResourceChanged) return;
  const auto body = message->bodyAs<KLResourceChangedBody>();
  if (!body) return;
  if (body->resource() == KLResourceTypeRecordings) {
    // Dropped and fetched again in one hold of the lock, so no change made
    // meanwhile lands in the entry being replaced.
    std::lock_guard lock(recordingsLockingObject_);
    // This call and the fetch after it both take the lock already held here, so it has to allow
    // the same thread in again.
    invalidateRecordingsCache();
    fetchUserRecordingsCacheData();
  } else if (body->resource() == KLResourceTypeSeries) {
    invalidateSeriesCache();
  }
}

namespace {
// The records ask after time-shift limits and recordings through these answers.
const bool kRecordingManagerAnswersRecords = [] {
  // Runs while static objects are being initialised; the constant exists so that this code is run.
  // Nothing is looked up yet, since the functions set here reach the cache and the middleware only
  // when a record calls them.
  auto& answers = KLRecordLookups::installed();
  // Like the two answers below, it passes no place for an error, so a record sees a failed look-up
  // as nullptr and the reason goes at most to the log.
  answers.timeshiftInfoForChannel = [](const Any& channelId) {
    return KLRecordingManager::getTimeshiftInfoForChannelId(channelId, nullptr);
  };
  answers.recordingById = [](const std::string& recordingId) {
    return KLRecordingManager::getRecordingById(recordingId, nullptr);
  };
  answers.recordingByProgramId = [](const Any& programId) {
    return KLRecordingManager::getRecordingByProgramId(programId, nullptr);
  };
  return true;
}();
}  // namespace

}  // namespace lumidor
