// The profile's network recordings, series recordings and time-shift limits.
#pragma once
#include <memory>
#include <mutex>
#include <string>

#include "platform/base/Any.h"
#include "platform/base/Error.h"

namespace lumidor {

class KLChannelTimeshiftInfo;
class KLRecording;
class KLRecordingInfo;
class KLUserRecordingsData;

// The recording manager. Its operations are class operations that run
// synchronously on the caller's thread (never the main thread: they may
// ask the middleware) and keep what they fetch in the memory cache:
// - time-shift limits: key "<region>", type TIMESHIFT_INFO, a
//   KLChannelTimeshiftInfoMap;
// - the user's recordings: key "<region>-<user id>", type USER_RECORDINGS,
//   a KLUserRecordingsData;
// - one recording: key "<region>-<recording id>", type RECORDINGS, a
//   KLRecordingInfo (also stored there by the recording requests).
class KLRecordingManager {
 public:
  using Any = platform::base::Any;
  using ErrorPtr = platform::base::ErrorPtr;

  static KLRecordingManager& sharedInstance();

  // The channel's time-shift limit. A fresh cached map answers its entry,
  // or nothing with error 20017 ("Channel not found!", logged). Without a
  // fresh map all limits are fetched and cached, and the channel's entry is
  // answered; nothing there (or no channel id) answers nothing without an
  // error (logged when a channel id was given).
  static std::shared_ptr<KLChannelTimeshiftInfo> getTimeshiftInfoForChannelId(const Any& channelId, ErrorPtr* error);
  // The user's recording of the programme, by the programme map of the
  // user's recordings; nothing when there is none.
  static std::shared_ptr<KLRecording> getRecordingByProgramId(const Any& programId, ErrorPtr* error);
  // A new view over the recording of that id, from the cache or the
  // middleware; nothing with error 20002 ("Recording not found!", logged).
  static std::shared_ptr<KLRecording> getRecordingById(const std::string& recordingId, ErrorPtr* error);
  // The recording record of that id: the cached one, else the middleware's
  // (then cached). nullptr when neither has it.
  static std::shared_ptr<KLRecordingInfo> getRecordingInfoWithUid(const std::string& recordingId);
  // The user's recordings as three look-up maps: the cached entry, else
  // fetched (every page) and cached. Runs under recordingsLockingObject.
  // Only time-shift ("EPG") and series recordings enter the maps here; the
  // instant map fills only as recordings are started in the app.
  static std::shared_ptr<KLUserRecordingsData> fetchUserRecordingsCacheData();

  // Drops the user-recordings entry of the region and user of this moment,
  // so the next look-up fetches.
  void invalidateRecordingsCache();
  // Held across the fetch of the user's recordings.
  std::recursive_mutex& recordingsLockingObject() { return recordingsLockingObject_; }

 private:
  KLRecordingManager();

  std::recursive_mutex recordingsLockingObject_;
};

}  // namespace lumidor
