// The simulated middleware's recordings, series recordings, recording
// quota, reminders and bookmarks, kept per profile. Seeded when made (times
// relative to that moment, so "past", "running" and "future" hold whenever
// the tests run); every change made through the routes is kept for the life
// of the catalogue, so a later read shows it. Every member locks.
#pragma once

#include "sim/Http.h"

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace lumidor::sim {

class Middleware;

class RecordingCatalogue {
 public:
  // Page sizes of the paged lists.
  static constexpr int kRecordingsPageSize = 5;
  static constexpr int kSeriesPageSize = 5;
  static constexpr int kBookmarksPageSize = 3;
  // Error code of a refusal for want of recording quota.
  static constexpr int kQuotaExceeded = 159;

  RecordingCatalogue();
  ~RecordingCatalogue();
  RecordingCatalogue(const RecordingCatalogue&) = delete;
  RecordingCatalogue& operator=(const RecordingCatalogue&) = delete;

  // --- reads, as the routes answer them ------------------------------------
  // All the profile's recordings, in the order they were made (programme,
  // instant and series-episode recordings alike).
  nlohmann::json recordings(int profileId) const;
  std::optional<nlohmann::json> recording(int profileId, const std::string& recordingId) const;
  // The time-shift recordings ("EPG") covering a programme the recorder knows
  // (one per programme that has started), whoever asks.
  nlohmann::json timeshiftRecordings(long long channelId, long long programId) const;
  // Each series with its episode recordings; filtered when both are given.
  nlohmann::json series(int profileId, const std::optional<std::string>& seriesUid,
                        std::optional<long long> channelId) const;
  nlohmann::json quota(int profileId) const;
  nlohmann::json reminders(int profileId) const;
  nlohmann::json bookmarks(int profileId) const;

  // --- changes: each answers the response to send ----------------------------
  // "EPG" with a programme id or "IN" with a channel id.
  Response startRecording(int profileId, const std::string& recordingType, const std::string& contentId);
  Response stopRecording(int profileId, const std::string& recordingId);
  Response deleteRecording(int profileId, const std::string& recordingId);
  Response startSeries(int profileId, const std::string& programId, const std::string& channelId);
  Response deleteSeries(int profileId, const std::string& seriesUid, const std::string& channelId);
  Response adoptEpisode(int profileId, const std::string& recordingId);
  Response setReminder(int profileId, const std::string& programId, const std::string& offset);
  Response deleteReminder(int profileId, const std::string& programId);
  // `bookmarkType` as sent ("auto" or "manual"); languages may be absent.
  Response setBookmark(int profileId, const std::string& contentUid, const std::string& offset,
                       const std::string& bookmarkType, const std::optional<std::string>& subtitleLanguage,
                       const std::optional<std::string>& audioLanguage);
  // `bookmarkType` as sent ("AUTO" or "MANUAL").
  Response deleteBookmark(int profileId, const std::string& contentUid, const std::string& offset,
                          const std::string& bookmarkType);

  // --- for tests ------------------------------------------------------------
  // The programmes the recorder knows: {idProgram, idChannel, title, start,
  // end, seriesUid?} with times in milliseconds since 1970.
  nlohmann::json programmes() const;
  // Replaces the profile's bookmarks (stored records, in order).
  void setBookmarks(int profileId, const nlohmann::json& bookmarks);
  void setQuota(int profileId, const nlohmann::json& quota);

 private:
  struct Data;
  mutable std::mutex mutex_;
  std::unique_ptr<Data> data_;
};

// The catalogue the recording routes of `sim` serve (made when `sim` was
// made); nullptr for a middleware without them.
std::shared_ptr<RecordingCatalogue> recordingCatalogueOf(const Middleware& sim);

}  // namespace lumidor::sim
