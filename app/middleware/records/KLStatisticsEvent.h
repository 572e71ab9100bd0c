#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/base/Any.h"

namespace lumidor {

// One viewing-statistics event: its kind, the profile, region and device it
// belongs to and its start (and, once known, end) in milliseconds since
// 1970 UTC. The upload sends toDictionary() of each event.
//
// The players keep a watching event while they play and hand it to the
// statistics manager afterwards; the upload serialises it on a background
// queue. The timing fields are therefore locked.
class KLStatisticsEvent {
 public:
  using Any = platform::base::Any;
  using Dictionary = platform::base::Dictionary;

  // An event for the active profile and this device, starting now.
  explicit KLStatisticsEvent(Any eventId = {});
  virtual ~KLStatisticsEvent() = default;
  KLStatisticsEvent(const KLStatisticsEvent&) = delete;
  KLStatisticsEvent& operator=(const KLStatisticsEvent&) = delete;

  static std::shared_ptr<KLStatisticsEvent> initWithEventId(Any eventId);

  const Any& eventId() const { return eventId_; }
  // The active profile's region id and numeric id when the event was made;
  // Null without an active profile.
  const Any& regionId() const { return regionId_; }
  const Any& profileUid() const { return profileUid_; }
  // Nothing when the device has no id.
  const std::optional<std::string>& deviceUid() const { return deviceUid_; }

  std::optional<std::int64_t> start() const;
  std::optional<std::int64_t> end() const;
  void setStart(std::optional<std::int64_t> start);
  void setEnd(std::optional<std::int64_t> end);

  // start = now, written to the system log.
  void startTiming();
  // end = now, written to the system log.
  void stopTiming();

  // "eventId"; "duration" when start and end are set; "regionId",
  // "deviceUid", "profileUid" when set; "ts" = start when set. Subclasses
  // add their own keys.
  virtual Dictionary toDictionary() const;

  // The class's name and address, for log lines. Never serialises (which
  // would end a watching event).
  std::string description() const;
  virtual const char* className() const { return "KLStatisticsEvent"; }

  // The current time in whole milliseconds since 1970.
  static std::int64_t timeInteval();
  // Whole seconds from start to end, each truncated to seconds before the
  // subtraction; 0 (logged) when start is not before end.
  static std::uint64_t p_durationWithStart(std::int64_t start, std::int64_t end);
  // A new dictionary holding "eventId" only.
  Dictionary p_superProps() const;

 protected:
  // For watching events at serialisation: the end is the moment playback
  // stopped (stopTiming); an event handed over without it ends now, and
  // keeps that end, so a retried upload reports the same duration.
  // Answers the start and the end.
  std::pair<std::optional<std::int64_t>, std::int64_t> p_endIfUnset() const;

 private:
  Any eventId_;
  Any regionId_;
  std::optional<std::string> deviceUid_;
  Any profileUid_;
  mutable std::mutex mutex_;
  std::optional<std::int64_t> start_;
  mutable std::optional<std::int64_t> end_;
};

using KLStatisticsEventPtr = std::shared_ptr<KLStatisticsEvent>;

// Event 1: a live channel watched.
class KLLiveTVWatchedStatisticsEvent : public KLStatisticsEvent {
 public:
  KLLiveTVWatchedStatisticsEvent(std::optional<std::string> channelUid, std::uint64_t channelType,
                                 std::int64_t eventId);
  static std::shared_ptr<KLLiveTVWatchedStatisticsEvent> initWithChannelUid(std::optional<std::string> channelUid,
                                                                            std::uint64_t channelType,
                                                                            std::int64_t eventId);
  const std::string& channelUid() const { return channelUid_; }
  std::uint64_t channelType() const { return channelType_; }
  Dictionary toDictionary() const override;
  const char* className() const override { return "KLLiveTVWatchedStatisticsEvent"; }

 private:
  std::string channelUid_;
  std::uint64_t channelType_;
};

// Event 2: a film watched.
class KLVODWatchedStatisticsEvent : public KLStatisticsEvent {
 public:
  KLVODWatchedStatisticsEvent(std::optional<std::string> infoUid, std::optional<std::string> mediaUid,
                              std::int64_t userId, std::int64_t eventId);
  static std::shared_ptr<KLVODWatchedStatisticsEvent> initWithInfoUid(std::optional<std::string> infoUid,
                                                                      std::optional<std::string> mediaUid,
                                                                      std::int64_t userId, std::int64_t eventId);
  const std::string& infoUid() const { return infoUid_; }
  const std::string& mediaUid() const { return mediaUid_; }
  std::int64_t userId() const { return userId_; }
  Dictionary toDictionary() const override;
  const char* className() const override { return "KLVODWatchedStatisticsEvent"; }

 private:
  std::string infoUid_;
  std::string mediaUid_;
  std::int64_t userId_;
};

// Event 3: a recording watched.
class KLRecordingWatchedStatisticsEvent : public KLStatisticsEvent {
 public:
  KLRecordingWatchedStatisticsEvent(std::optional<std::string> programUid, std::int64_t eventId);
  static std::shared_ptr<KLRecordingWatchedStatisticsEvent> initWithProgramUid(std::optional<std::string> programUid,
                                                                              std::int64_t eventId);
  const std::string& programUid() const { return programUid_; }
  Dictionary toDictionary() const override;
  const char* className() const override { return "KLRecordingWatchedStatisticsEvent"; }

 private:
  std::string programUid_;
};

// Event 7: a bookmark made in a film.
class KLVODBookmarkCreatedStatisticsEvent : public KLStatisticsEvent {
 public:
  KLVODBookmarkCreatedStatisticsEvent(std::optional<std::string> mediaUid, std::int64_t eventId);
  static std::shared_ptr<KLVODBookmarkCreatedStatisticsEvent> initWithMediaUid(std::optional<std::string> mediaUid,
                                                                              std::int64_t eventId);
  const std::string& mediaUid() const { return mediaUid_; }
  Dictionary toDictionary() const override;
  const char* className() const override { return "KLVODBookmarkCreatedStatisticsEvent"; }

 private:
  std::string mediaUid_;
};

// Event 8: a bookmark made in a recording.
class KLProgramRecordingBookmarkCreatedStatisticsEvent : public KLStatisticsEvent {
 public:
  KLProgramRecordingBookmarkCreatedStatisticsEvent(std::optional<std::string> programUid, std::int64_t eventId);
  static std::shared_ptr<KLProgramRecordingBookmarkCreatedStatisticsEvent> initWithProgramUid(
      std::optional<std::string> programUid, std::int64_t eventId);
  const std::string& programUid() const { return programUid_; }
  Dictionary toDictionary() const override;
  const char* className() const override { return "KLProgramRecordingBookmarkCreatedStatisticsEvent"; }

 private:
  std::string programUid_;
};

// Event 14: a film's trailer watched.
class KLVODTrailerWatchedStatisticsEvent : public KLStatisticsEvent {
 public:
  KLVODTrailerWatchedStatisticsEvent(std::optional<std::string> mediaUid, std::int64_t eventId);
  static std::shared_ptr<KLVODTrailerWatchedStatisticsEvent> initWithMediaUid(std::optional<std::string> mediaUid,
                                                                             std::int64_t eventId);
  const std::string& mediaUid() const { return mediaUid_; }
  Dictionary toDictionary() const override;
  const char* className() const override { return "KLVODTrailerWatchedStatisticsEvent"; }

 private:
  std::string mediaUid_;
};

// Event 18: an advertisement shown.
class KLVODAdvertisingStatisticsEvent : public KLStatisticsEvent {
 public:
  KLVODAdvertisingStatisticsEvent(std::optional<std::string> advertisementId, std::int64_t eventId);
  static std::shared_ptr<KLVODAdvertisingStatisticsEvent> initWithAdvertisementId(
      std::optional<std::string> advertisementId, std::int64_t eventId);
  const std::string& advertisementId() const { return advertisementId_; }
  // The id goes out under "adUid".
  Dictionary toDictionary() const override;
  const char* className() const override { return "KLVODAdvertisingStatisticsEvent"; }

 private:
  std::string advertisementId_;
};

}  // namespace lumidor
