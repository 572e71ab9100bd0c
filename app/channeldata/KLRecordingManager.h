// The profile's network recordings, series recordings and time-shift limits.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Any.h"
#include "platform/base/Error.h"

namespace platform::foundation {
struct Notification;
}

namespace lumidor {

class KLChannelTimeshiftInfo;
class KLMediaResource;
class KLProgram;
class KLQuota;
class KLRecording;
class KLRecordingInfo;
class KLSeriesRecordings;
class KLUserRecordingsData;

// The recording manager. Its operations are class operations that run
// synchronously on the caller's thread (never the main thread: they may
// ask the middleware) and keep what they fetch in the memory cache:
// - time-shift limits: key "<region>", type TIMESHIFT_INFO, a
//   KLChannelTimeshiftInfoMap;
// - the user's recordings: key "<region>-<user id>", type USER_RECORDINGS,
//   a KLUserRecordingsData;
// - one recording: key "<region>-<recording id>", type RECORDINGS, a
//   KLRecordingInfo (also stored there by the recording requests);
// - series recordings: key "<region>-<user id>", type
//   USER_SERIES_RECORDINGS, a Dictionary "<series uid>-<channel id>" →
//   Any::object<KLSeriesRecordings>.
//
// Threads: the push reaction runs on the push connection's thread. Every
// read-change-store of the user-recordings entry runs under
// recordingsLockingObject (also held across the fetch of that entry), and
// every read-change-store of the series entry under the series lock, so a
// push refetch never interleaves with a change the user makes.
class KLRecordingManager {
 public:
  using Any = platform::base::Any;
  using ErrorPtr = platform::base::ErrorPtr;
  using RecordingPtr = std::shared_ptr<KLRecording>;
  using SeriesPtr = std::shared_ptr<KLSeriesRecordings>;
  using MediaResources = std::vector<std::shared_ptr<KLMediaResource>>;

  static KLRecordingManager& sharedInstance();

  // ---- time-shift ----

  // The channel's time-shift limit. A fresh cached map answers its entry,
  // or nothing with error 20017 ("Channel not found!", logged). Without a
  // fresh map all limits are fetched and cached, and the channel's entry is
  // answered; nothing there (or no channel id) answers nothing without an
  // error (logged when a channel id was given).
  static std::shared_ptr<KLChannelTimeshiftInfo> getTimeshiftInfoForChannelId(const Any& channelId, ErrorPtr* error);
  // The programme's time-shift recording (type 3) with startDelta and
  // endDelta set to the programme's start and end minus the recording's
  // (seconds). Nothing with error 20000 when the programme is unknown;
  // nothing (logged) when the middleware has none.
  static std::shared_ptr<KLRecordingInfo> getTimeshiftRecordingForProgramId(const Any& programId, ErrorPtr* error);
  // The same without an error; logs when there is none.
  static std::shared_ptr<KLRecordingInfo> getTimeshiftRecordingInfoForProgramId(const Any& programId);

  // ---- recordings ----

  // A new view over the recording of that id, from the cache or the
  // middleware; nothing with error 20002 ("Recording not found!", logged).
  static RecordingPtr getRecordingById(const std::string& recordingId, ErrorPtr* error);
  // The user's recording of the programme, by the programme map of the
  // user's recordings; nothing when there is none.
  static RecordingPtr getRecordingByProgramId(const Any& programId, ErrorPtr* error);
  // The user's recordings (every id of the all-recordings map), by start
  // date ascending. An id whose recording can no longer be had is left out.
  static std::vector<RecordingPtr> getRecordings();
  // The recording quota as the middleware answers it (never cached).
  static std::shared_ptr<KLQuota> getQuota();
  // The recording record of that id: the cached one, else the middleware's
  // (then cached). nullptr when neither has it.
  static std::shared_ptr<KLRecordingInfo> getRecordingInfoWithUid(const std::string& recordingId);
  // The media resources of the recording, always asked of the middleware;
  // nothing (logged) when it has no such recording.
  static std::optional<MediaResources> getMediaResourcesForRecordingUid(const std::string& recordingId);

  // ---- changes ----

  // Type 1 records the programme `contentId`; type 2 records the channel
  // `contentId` from now. The new recording, or nothing. Refusals are
  // logged; only a missing channel and a refused request pass an error.
  static RecordingPtr startRecording(std::uint64_t type, const Any& contentId, ErrorPtr* error);
  // Stops a running instant recording. Any other type: false with 20003
  // and nothing sent. A stop the middleware took answers true even when the
  // stopped recording cannot be read back (it then leaves the cache).
  static bool stopRecording(const std::string& recordingId, ErrorPtr* error);
  static bool deleteRecording(const std::string& recordingId, ErrorPtr* error);
  // Starts a programme recording of the programme. False when the start
  // passed an error out or was refused; a programme already being recorded
  // (nothing to start) answers true.
  static bool adoptRecording(const Any& programId, ErrorPtr* error);
  // Makes an episode of a series recording a recording of its own.
  static bool adoptEpisode(const std::string& recordingId, ErrorPtr* error);

  // ---- series ----

  // The series entry: the cached one, else every series fetched and
  // cached. Nothing when the fetch failed with an error (passed out).
  static std::optional<platform::base::Dictionary> getSeriesRecordingsDictionaryWithError(ErrorPtr* error);
  // The series, by series title ignoring case.
  static std::vector<SeriesPtr> getSeriesRecordingsWithError(ErrorPtr* error);
  static SeriesPtr getSeriesRecordingBySeriesUId(const std::string& seriesUid, const Any& andChannelId);
  static bool startSeriesRecordingByProgramId(const Any& programId, const Any& andChannelId, ErrorPtr* error);
  static bool cancelSeriesBySeriesId(const std::string& seriesUid, const Any& andChannelId, ErrorPtr* error);

  // ---- the user-recordings entry ----

  // The user's recordings as three look-up maps: the cached entry, else
  // fetched (every page) and cached. Runs under recordingsLockingObject.
  // Only time-shift ("EPG") and series recordings enter the maps here; the
  // instant map fills only as recordings are started in the app.
  static std::shared_ptr<KLUserRecordingsData> fetchUserRecordingsCacheData();
  // Adds the recording to the maps (a new entry when there is none) and
  // stores the entry again with a fresh lifetime.
  static void updateRecodingsCacheWithData(const RecordingPtr& recording);
  // Removes the recording from the maps (when the entry exists) and drops
  // its one-recording entry.
  static void removeRecordingFromCacheById(const RecordingPtr& recording);

  // "<series uid>-<channel id>", the key of a series in the series entry.
  static std::string seriesKey(const Any& seriesUid, const Any& channelId);

  // Drops the user-recordings entry of the region and user of this moment,
  // so the next look-up fetches.
  void invalidateRecordingsCache();
  // The same for the series entry.
  void invalidateSeriesCache();
  // Listens for pushed messages (event 29); done once, when made.
  void registerForEvents();
  // RECORDINGS (8): the user recordings are dropped and fetched again at
  // once; SERIES (9): the series entry is dropped.
  void onEventReceived(const platform::foundation::Notification& notification);

  // Held across the fetch of the user's recordings and every change of
  // that entry.
  std::recursive_mutex& recordingsLockingObject() { return recordingsLockingObject_; }
  // Held across every read-change-store of the series entry.
  std::recursive_mutex& seriesLockingObject() { return seriesLockingObject_; }

 private:
  KLRecordingManager();

  std::recursive_mutex recordingsLockingObject_;
  std::recursive_mutex seriesLockingObject_;
};

}  // namespace lumidor
