/*
 * Holds in memory what a simulated recorder knows about each profile: recordings, recorded series,
 * recording quota, reminders and bookmarks. The constructor fills two profiles with times around
 * the present; another profile comes into being, with a full quota, when it is first asked for.
 * Each public method takes the one mutex and then works on Data, whose helpers take no lock
 * themselves. Starting, stopping, deleting or adopting a recording also moves seconds in the
 * matching part of the quota, and what removes an episode takes its id out of the series as well,
 * so the three must be changed together.
 */
#include "sim/RecordingCatalogue.h"

#include "sim/ChannelCatalogue.h"
#include "sim/MiddlewareTime.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <map>
#include <vector>

namespace lumidor::sim {

using nlohmann::json;

namespace {

// Every time in this catalogue comes from this one clock, so the seeded programmes and the checks
// against the present agree.
long long nowMs() { return middlewareNowMs(); }

// Milliseconds, as are all start and end times here. Quotas are in seconds, so lengths are divided
// by 1000 on the way there.
constexpr long long kMinute = 60 * 1000;
constexpr long long kHour = 60 * kMinute;

// A decimal integer of the whole text; nullopt otherwise.
std::optional<long long> integerOf(const std::string& text) {
  // At most 18 characters means at most 18 digits, which fit a long long (up to about 9.2e18), so
  // stoll below cannot overflow and throw.
  if (text.empty() || text.size() > 18) return std::nullopt;
  size_t i = text[0] == '-' ? 1 : 0;
  // A lone minus sign has no digits, and stoll would throw on it.
  if (i == text.size()) return std::nullopt;
  for (size_t j = i; j < text.size(); ++j) {
    if (text[j] < '0' || text[j] > '9') return std::nullopt;
  }
  return std::stoll(text);
}

// A number of the whole text (an integer or a decimal fraction).
std::optional<double> numberOf(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // strtod stops at the first character it can't use, so the whole text was a number if it stopped
  // at the end: "12.5" gives 12.5, "12.5s" gives nothing.
  if (end != text.c_str() + text.size()) return std::nullopt;
  return value;
}

// "{server}" goes into the stored JSON as it stands and is not filled in here. The list has one
// entry, and timeshiftRecordings relies on that when it extends the address at index 0.
json mediaResources(const std::string& id) {
  return json::array({{{"src", "{server}/streams/recordings/" + id + "/index.m3u8"},
                       {"protocolStack", "hls"},
                       {"profiles", "mobile-device,tablet"},
                       {"signOauth", true}}});
}

// "yyyy-MM-ddTHH:mm:ss" in UTC, as the window of a catch-up address is written.
std::string catchupStamp(long long ms) {
  // The division drops the milliseconds: 1493668800999 gives "2017-05-01T20:00:00". gmtime_r
  // writes into the local tm, not into a buffer shared between threads.
  const std::time_t t = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
  return text;
}

Response conflict(const std::string& what) { return Response::error(409, ErrorCode::General, "Conflict", what); }

}  // namespace

// The state behind the catalogue. Its functions expect the caller to hold the mutex; the
// constructor can do without, as nobody else sees the object yet.
struct RecordingCatalogue::Data {
  struct Series {
    std::string seriesUid;
    long long channelId = 0;
    int windowSize = 0;
    // Ids of entries in Profile::recordings, where the episodes themselves are kept. Whoever
    // removes such a recording must remove its id here too.
    std::vector<std::string> episodeIds;
  };
  // The quota has the parts "permanent", "temporary" and "series", each with "free" and "limit" in
  // seconds. quotaKindOf says which part a recording is charged to.
  struct Profile {
    std::vector<json> recordings;
    std::vector<Series> series;
    json quota;
    std::vector<json> reminders;
    std::vector<json> bookmarks;
  };

  // Filled by the constructor and not changed afterwards.
  json programmes = json::array();
  // A std::map keeps references to its elements valid when others are added. The constructor
  // depends on this: it goes on using marko after it has created lana.
  std::map<int, Profile> profiles;
  // One counter for all profiles, so an id is not given out twice. The constructor uses 9001 to
  // 9012, and the first recording started later gets 9013.
  long long nextRecordingId = 9001;

  // The recorder's own programmes first, then the guide's (so what the app
  // finds in the guide can be recorded), in the recorder's form.
  std::optional<json> programme(long long programId) const {
    for (const auto& p : programmes) {
      if (p["idProgram"].get<long long>() == programId) return p;
    }
    // Guide ids encode their day since 1970 (times a million): a small id
    // is never one of today's guide programmes.
    if (programId < 1000000) return std::nullopt;
    const auto guide = ChannelCatalogue::shared().programme(programId);
    if (!guide) return std::nullopt;
    // The guide gives a start and a duration in minutes, the recorder wants start and end: a
    // duration of 50 adds 3000000 milliseconds.
    const long long start = (*guide)["start"].get<long long>();
    json p = {{"idProgram", programId},
              {"idChannel", (*guide)["channelId"]},
              {"title", (*guide)["title"]},
              {"start", start},
              {"end", start + (*guide)["duration"].get<long long>() * kMinute},
              {"parentalRating", guide->value("ageRating", 0)}};
    // The key is left out for a programme that belongs to no series, because startSeries and
    // recordingOf test whether it exists, not whether it is null.
    if ((*guide)["seriesId"].is_string()) p["seriesUid"] = (*guide)["seriesId"];
    return p;
  }

  // Creates a missing profile, so even a read of an unknown id adds one, with empty lists and
  // nothing used of its quota. The reference is good until the profile is removed, which nothing
  // here does.
  Profile& profile(int profileId) {
    auto it = profiles.find(profileId);
    if (it != profiles.end()) return it->second;
    Profile fresh;
    // Recording time in seconds, as the recorder counts it: 20 hours kept,
    // 10 hours of instant recordings, 10 hours of series.
    fresh.quota = {{"permanent", {{"free", 20 * 3600}, {"limit", 20 * 3600}}},
                   {"temporary", {{"free", 10 * 3600}, {"limit", 10 * 3600}}},
                   {"series", {{"free", 10 * 3600}, {"limit", 10 * 3600}}}};
    return profiles.emplace(profileId, std::move(fresh)).first->second;
  }

  // The pointer leads into the recordings vector, so adding or erasing a recording makes it
  // invalid. Use it or copy from it before such a change.
  json* findRecording(Profile& p, const std::string& id) {
    for (auto& r : p.recordings) {
      if (r["idRecording"] == id) return &r;
    }
    return nullptr;
  }

  // A recording of a programme, as the recorder stores it.
  json recordingOf(const json& programme, const std::string& word) {
    // Uses up an id each time, so call it for a recording that will be kept. It neither stores the
    // recording nor charges the quota; the caller does both.
    const std::string id = std::to_string(nextRecordingId++);
    json r = {{"idRecording", id},
              {"idChannel", programme["idChannel"]},
              {"idProgram", programme["idProgram"]},
              {"title", programme["title"]},
              {"recordingType", word},
              {"parentalRating", programme.value("parentalRating", 0)},
              {"mediaResources", mediaResources(id)},
              {"start", programme["start"]},
              {"end", programme["end"]}};
    // An "EPG" recording of a series programme carries no seriesUid, just as adoptEpisode removes
    // it from an episode that becomes one.
    if (word == "SERIES" && programme.contains("seriesUid")) r["seriesUid"] = programme["seriesUid"];
    return r;
  }

  // Gives back (by > 0) or takes (by < 0) recording seconds.
  static void changeFree(json& quota, const std::string& kind, long long by) {
    // The result stays between 0 and the limit. With 1000 seconds free, taking 3000 leaves 0; with
    // 35000 free of 36000, giving back 3000 makes 36000.
    json& part = quota[kind];
    const long long limit = part.value("limit", 0LL);
    part["free"] = std::clamp(part.value("free", 0LL) + by, 0LL, limit);
  }

  // The seconds a recording takes of its quota.
  static long long secondsOf(const json& recording) {
    // A programme of 50 minutes takes 3000000 / 1000 = 3000 seconds. An end before the start
    // counts as 0, so a charge cannot turn into a gift.
    return std::max(0LL, (recording.value("end", 0LL) - recording.value("start", 0LL)) / 1000);
  }

  // Whether `seconds` more fit in the quota's `kind`.
  static bool fits(const json& quota, const std::string& kind, long long seconds) {
    const auto it = quota.find(kind);
    const long long free = it != quota.end() && it->is_object() ? it->value("free", 0LL) : 0LL;
    // A part that is missing or is no object counts as nothing free. Asking for more than 0 as
    // well refuses a recording of no length once the time is used up.
    return free > 0 && free >= seconds;
  }

  // Both charging and giving back must use the same part, so this mapping has to match the ones
  // written out in the start methods. "EPG" falls through to "permanent".
  static std::string quotaKindOf(const json& recording) {
    const std::string word = recording.value("recordingType", "");
    if (word == "IN") return "temporary";
    if (word == "SERIES") return "series";
    return "permanent";
  }

  json seriesJson(Profile& p, const Series& s) {
    json episodes = json::array();
    for (const auto& id : s.episodeIds) {
      // Copies each episode's recording into the answer, in the order of the ids, and passes over
      // an id that has no recording.
      if (const json* r = findRecording(p, id)) episodes.push_back(*r);
    }
    return {{"seriesUid", s.seriesUid}, {"channelId", s.channelId}, {"windowSize", s.windowSize},
            {"episodes", std::move(episodes)}};
  }
};

RecordingCatalogue::RecordingCatalogue() : data_(std::make_unique<Data>()) {
  // Rounds down to the full hour: at 14:37 the base is 14:00. The seeded programmes then start at
  // tidy times.
  const long long base = nowMs() / kHour * kHour;
  // Programmes the recorder knows: yesterday's, today's and tomorrow's, on
  // the channel list's first three channels (numbered 1 to 3 here, stored
  // by the list's ids so My Content finds each channel's name and logo);
  // "Reka" and "Zgodbe iz kuhinje" are series.
  const auto channelOf = [](long long n) { return ChannelCatalogue::kFirstChannelId - 1 + n; };
  // startOffset and length are in milliseconds, the offset counted from base and negative for the
  // past. seriesUid is null for a programme outside any series.
  struct Seed {
    long long id, channel;
    const char* title;
    long long startOffset, length;
    const char* seriesUid;
    int parentalRating;
  };
  // The present is less than an hour after base, so the states hold at whatever minute the
  // catalogue is made: 5007 runs from 30 minutes before base to 90 after it and is on now, 5004
  // ended 70 minutes before base, and 5008 starts two hours after it.
  const Seed seeds[] = {
      {5001, 1, "Dnevnik", -26 * kHour, kHour, nullptr, 0},
      {5002, 1, "Vreme", -25 * kHour, 15 * kMinute, nullptr, 0},
      {5003, 2, "Reka", -24 * kHour, 50 * kMinute, "s-reka", 12},
      {5004, 2, "Reka", -2 * kHour, 50 * kMinute, "s-reka", 12},
      {5005, 3, "Zgodbe iz kuhinje", -5 * kHour, 30 * kMinute, "s-kuhinja", 0},
      {5006, 3, "Zgodbe iz kuhinje", -3 * kHour, 30 * kMinute, "s-kuhinja", 0},
      {5007, 1, "Film tedna", -30 * kMinute, 2 * kHour, nullptr, 15},
      {5008, 1, "Dokumentarec", 2 * kHour, kHour, nullptr, 0},
      {5009, 2, "Reka", 22 * kHour, 50 * kMinute, "s-reka", 12},
      {5010, 3, "Koncert", 26 * kHour, 90 * kMinute, nullptr, 0},
      {5011, 3, "Zgodbe iz kuhinje", 21 * kHour, 30 * kMinute, "s-kuhinja", 0},
  };
  for (const auto& s : seeds) {
    json p = {{"idProgram", s.id},
              {"idChannel", channelOf(s.channel)},
              {"title", s.title},
              {"start", base + s.startOffset},
              {"end", base + s.startOffset + s.length},
              {"parentalRating", s.parentalRating}};
    // Testing the pointer keeps the key out where there is no series, as programme() does for the
    // guide.
    if (s.seriesUid) p["seriesUid"] = s.seriesUid;
    data_->programmes.push_back(std::move(p));
  }

  // Profile 1001 (Marko): six programme recordings over two pages, an ended
  // instant recording on the first channel (and, below, a running one), the
  // series "Reka" on the second channel with two episodes, two reminders and
  // seven bookmarks over three pages.
  auto& marko = data_->profile(1001);
  // The order fixes the ids: these six become 9001 to 9006. They last 5 hours 15 minutes together,
  // so 18900 of the 72000 permanent seconds are taken and 53100 stay free. The ids must be in the
  // table above, because the result of programme() is used without a check.
  for (long long id : {5001, 5002, 5005, 5006, 5007, 5008}) {
    marko.recordings.push_back(data_->recordingOf(*data_->programme(id), "EPG"));
    Data::changeFree(marko.quota, "permanent", -Data::secondsOf(marko.recordings.back()));
  }
  {
    // An instant recording belongs to a channel, not to a programme, so it has no idProgram. Code
    // that reads that key from a recording must give a default.
    const std::string id = std::to_string(data_->nextRecordingId++);
    marko.recordings.push_back({{"idRecording", id},
                                {"idChannel", channelOf(1)},
                                {"title", "Instant recording"},
                                {"recordingType", "IN"},
                                {"parentalRating", 0},
                                {"mediaResources", mediaResources(id)},
                                {"start", base - 6 * kHour},
                                {"end", base - 5 * kHour}});
    Data::changeFree(marko.quota, "temporary", -Data::secondsOf(marko.recordings.back()));
  }
  Data::Series reka{"s-reka", channelOf(2), 7, {}};
  // The third "Reka" programme, 5009, is still to come and isn't among the episodes. These two
  // become 9008 and 9009.
  for (long long id : {5003, 5004}) {
    auto episode = data_->recordingOf(*data_->programme(id), "SERIES");
    // The id and the length are read before the episode is moved into the list, which leaves it
    // empty.
    reka.episodeIds.push_back(episode["idRecording"].get<std::string>());
    Data::changeFree(marko.quota, "series", -Data::secondsOf(episode));
    marko.recordings.push_back(std::move(episode));
  }
  marko.series.push_back(std::move(reka));
  // Both programmes start after the present, 2 and 26 hours from base, so their reminders are
  // still ahead.
  for (long long id : {5008, 5010}) {
    const auto p = *data_->programme(id);
    marko.reminders.push_back({{"type", "NORMAL"},
                               {"title", p["title"]},
                               {"idChannel", p["idChannel"]},
                               {"idProgram", p["idProgram"]},
                               {"activationTime", 300},
                               {"start", p["start"]}});
  }
  const char* contents[] = {"film-101", "film-102", "rec-9001", "film-103", "film-104", "rec-9002", "film-105"};
  long long offset = 600;
  for (const char* uid : contents) {
    // The offset grows by 600 each round, so the types alternate: 600 is MANUAL, 1200 AUTO, 1800
    // MANUAL, and so on up to 4200, which is MANUAL.
    marko.bookmarks.push_back({{"type", offset % 1200 == 0 ? "AUTO" : "MANUAL"},
                               {"contentUid", uid},
                               {"offset", offset},
                               {"subtitleLanguage", "sl"},
                               {"audioLanguage", "en"}});
    offset += 600;
  }

  // Profile 1002 (Lana): one recording and one bookmark of her own.
  auto& lana = data_->profile(1002);
  // Marko has a recording of 5002 too. Each profile gets an entry and an id of its own (9002 and
  // 9010), and each pays from its own quota.
  lana.recordings.push_back(data_->recordingOf(*data_->programme(5002), "EPG"));
  Data::changeFree(lana.quota, "permanent", -Data::secondsOf(lana.recordings.back()));
  // Has no language keys, the same form setBookmark produces when no languages are given.
  lana.bookmarks.push_back({{"type", "AUTO"}, {"contentUid", "film-201"}, {"offset", 42}});

  // Marko's instant recording of the second channel, running: started a
  // quarter of an hour ago for two hours. Its channel is the channel list's
  // id, as the player's running-recordings panel jumps to it. Made last so
  // the ids above stay.
  {
    // Counts from the present and not from base, so the recording has always run exactly 15
    // minutes when the catalogue is made and has 105 left.
    const long long now = nowMs();
    const std::string id = std::to_string(data_->nextRecordingId++);
    marko.recordings.push_back({{"idRecording", id},
                                {"idChannel", channelOf(2)},
                                {"title", "Instant recording"},
                                {"recordingType", "IN"},
                                {"parentalRating", 0},
                                {"mediaResources", mediaResources(id)},
                                {"start", now - 15 * kMinute},
                                {"end", now - 15 * kMinute + 2 * kHour}});
    // With the ended hour above, 3600 + 7200 seconds are taken and 25200 of 36000 stay free.
    Data::changeFree(marko.quota, "temporary", -Data::secondsOf(marko.recordings.back()));
  }

  // An episode of "Reka" from an earlier season, recorded on 1 May 2017 at
  // 20:00 UTC: one of the series that has long been recorded whole, whatever
  // clock the client keeps (the screen tests' starts in July 2017). Its
  // programme has left the guide and the recorder. Made last, as above.
  {
    const std::string id = std::to_string(data_->nextRecordingId++);
    const long long start = 1493668800000LL;
    marko.recordings.push_back({{"idRecording", id},
                                {"idChannel", channelOf(2)},
                                {"idProgram", 4901},
                                {"title", "Reka"},
                                {"recordingType", "SERIES"},
                                {"seriesUid", "s-reka"},
                                {"parentalRating", 12},
                                {"mediaResources", mediaResources(id)},
                                {"start", start},
                                {"end", start + 50 * kMinute}});
    Data::changeFree(marko.quota, "series", -Data::secondsOf(marko.recordings.back()));
    // The oldest episode goes to the front, which gives the order 9012, 9008, 9009. The three take
    // 9000 seconds and leave 27000 of the series part free.
    marko.series.front().episodeIds.insert(marko.series.front().episodeIds.begin(), id);
  }
}

// Defined here because destroying data_ needs the complete Data type.
RecordingCatalogue::~RecordingCatalogue() = default;

json RecordingCatalogue::recordings(int profileId) const {
  std::lock_guard lock(mutex_);
  // The list is copied while the lock is held, so the caller's JSON is untouched by later changes.
  // The other reading methods do the same.
  return json(data_->profile(profileId).recordings);
}

std::optional<json> RecordingCatalogue::recording(int profileId, const std::string& recordingId) const {
  std::lock_guard lock(mutex_);
  // Returns a copy, since the pointer is good only as long as the lock is held.
  if (const json* r = data_->findRecording(data_->profile(profileId), recordingId)) return *r;
  return std::nullopt;
}

// Builds its answer afresh on each call and stores nothing: the "ts-" id isn't found by
// recording() and no quota is charged.
json RecordingCatalogue::timeshiftRecordings(long long channelId, long long programId) const {
  std::lock_guard lock(mutex_);
  json list = json::array();
  const auto p = data_->programme(programId);
  // An unknown programme, one on another channel and one that has not begun all give an empty
  // list, not an error.
  if (!p || (*p)["idChannel"].get<long long>() != channelId || (*p)["start"].get<long long>() > nowMs()) return list;
  // The channel's rolling recording that covers the programme, with a
  // margin on both sides.
  const std::string id = "ts-" + std::to_string(channelId) + "-" + std::to_string(programId);
  // A programme from 20:00 to 20:50 gets a window from 19:55 to 21:00. The same window goes into
  // the address and into the start and end of the answer.
  const long long start = (*p)["start"].get<long long>() - 5 * kMinute;
  const long long end = (*p)["end"].get<long long>() + 10 * kMinute;
  // The address names the recording's window, which the client narrows to the programme.
  json resources = mediaResources(id);
  resources[0]["src"] = resources[0]["src"].get<std::string>() + "?begin=" + catchupStamp(start) + "&end=" + catchupStamp(end);
  list.push_back({{"idRecording", id},
                  {"idChannel", channelId},
                  {"idProgram", programId},
                  {"title", (*p)["title"]},
                  {"recordingType", "EPG"},
                  {"parentalRating", p->value("parentalRating", 0)},
                  {"mediaResources", std::move(resources)},
                  {"start", start},
                  {"end", end}});
  return list;
}

json RecordingCatalogue::series(int profileId, const std::optional<std::string>& seriesUid,
                                std::optional<long long> channelId) const {
  std::lock_guard lock(mutex_);
  auto& p = data_->profile(profileId);
  json list = json::array();
  for (const auto& s : p.series) {
    // Filters when both values are given; otherwise each series of the profile is returned.
    if (seriesUid && channelId && (s.seriesUid != *seriesUid || s.channelId != *channelId)) continue;
    list.push_back(data_->seriesJson(p, s));
  }
  return list;
}

json RecordingCatalogue::quota(int profileId) const {
  std::lock_guard lock(mutex_);
  return data_->profile(profileId).quota;
}

json RecordingCatalogue::reminders(int profileId) const {
  std::lock_guard lock(mutex_);
  return json(data_->profile(profileId).reminders);
}

json RecordingCatalogue::bookmarks(int profileId) const {
  std::lock_guard lock(mutex_);
  return json(data_->profile(profileId).bookmarks);
}

json RecordingCatalogue::programmes() const {
  std::lock_guard lock(mutex_);
  return data_->programmes;
}

// Replaces the whole list and takes the entries as they are, without the checks of setBookmark.
void RecordingCatalogue::setBookmarks(int profileId, const json& bookmarks) {
  std::lock_guard lock(mutex_);
  auto& p = data_->profile(profileId);
  p.bookmarks.clear();
  for (const auto& b : bookmarks) p.bookmarks.push_back(b);
}

// Puts the given JSON in place of the old quota. A part it leaves out counts as nothing free in
// fits, so recordings of that kind are refused.
void RecordingCatalogue::setQuota(int profileId, const json& quota) {
  std::lock_guard lock(mutex_);
  data_->profile(profileId).quota = quota;
}

// contentId is a programme for "EPG" and a channel for "IN". The checks come before the first
// change, so a refused request leaves recordings and quota as they were and uses up no id.
Response RecordingCatalogue::startRecording(int profileId, const std::string& recordingType,
                                            const std::string& contentId) {
  std::lock_guard lock(mutex_);
  auto& p = data_->profile(profileId);
  const auto content = integerOf(contentId);
  if (!content) return Response::badRequest("The programme or channel id must be a number: \"" + contentId + "\"");
  if (recordingType == "EPG") {
    const auto programme = data_->programme(*content);
    if (!programme) return Response::notFound("No programme " + contentId);
    for (const auto& r : p.recordings) {
      // An episode recorded as part of a series counts as already recorded too, because only
      // instant recordings are passed over. The default of 0 covers recordings without a
      // programme.
      if (r.value("idProgram", 0LL) == *content && r.value("recordingType", "") != "IN") {
        return conflict("Programme " + contentId + " is already recorded");
      }
    }
    // The full length is charged, even for a programme that is partly or wholly over.
    if (!Data::fits(p.quota, "permanent", Data::secondsOf(*programme))) {
      return Response::error(403, kQuotaExceeded, "Recording quota exceeded", "No free permanent recording time");
    }
    auto r = data_->recordingOf(*programme, "EPG");
    // Read now, because r is moved into the list before the answer is written.
    const std::string id = r["idRecording"];
    Data::changeFree(p.quota, "permanent", -Data::secondsOf(r));
    p.recordings.push_back(std::move(r));
    return Response::json({{"idRecording", id}}, 201);
  }
  if (recordingType == "IN") {
    const long long now = nowMs();
    for (const auto& r : p.recordings) {
      // A recording that ended earlier, or ends at this very millisecond, no longer blocks the
      // channel.
      if (r.value("recordingType", "") == "IN" && r.value("idChannel", 0LL) == *content && r.value("end", 0LL) > now) {
        return conflict("An instant recording already runs on channel " + contentId);
      }
    }
    // Two hours are 7200 seconds and are charged in full at the start. stopRecording gives back
    // the rest if it ends sooner. A new profile's 36000 seconds are enough for five.
    if (!Data::fits(p.quota, "temporary", 2 * kHour / 1000)) {
      return Response::error(403, kQuotaExceeded, "Recording quota exceeded", "No free temporary recording time");
    }
    const std::string id = std::to_string(data_->nextRecordingId++);
    p.recordings.push_back({{"idRecording", id},
                            {"idChannel", *content},
                            {"title", "Instant recording"},
                            {"recordingType", "IN"},
                            {"parentalRating", 0},
                            {"mediaResources", mediaResources(id)},
                            {"start", now},
                            {"end", now + 2 * kHour}});
    Data::changeFree(p.quota, "temporary", -Data::secondsOf(p.recordings.back()));
    return Response::json({{"idRecording", id}}, 201);
  }
  return Response::badRequest("recording_type must be EPG or IN, not \"" + recordingType + "\"");
}

Response RecordingCatalogue::stopRecording(int profileId, const std::string& recordingId) {
  std::lock_guard lock(mutex_);
  json* r = data_->findRecording(data_->profile(profileId), recordingId);
  if (!r) return Response::notFound("No recording " + recordingId);
  // The type is checked before the end, so an "EPG" recording or an episode is refused whether or
  // not it is over.
  if (r->value("recordingType", "") != "IN") return Response::badRequest("Only an instant recording can be stopped");
  const long long now = nowMs();
  // Past this check the remaining time is positive. It must be given back before the end is moved,
  // since it is worked out from the old end. Stopped after 15 of its 120 minutes, a recording
  // frees 6300 seconds and is left with 900, which deleteRecording returns later.
  if (r->value("end", 0LL) <= now) return Response::badRequest("Recording " + recordingId + " has already ended");
  // The time it will no longer record is free again.
  Data::changeFree(data_->profile(profileId).quota, "temporary", (r->value("end", 0LL) - now) / 1000);
  (*r)["end"] = now;
  return Response::json(*r);
}

Response RecordingCatalogue::deleteRecording(int profileId, const std::string& recordingId) {
  std::lock_guard lock(mutex_);
  auto& p = data_->profile(profileId);
  auto it = std::find_if(p.recordings.begin(), p.recordings.end(),
                         [&](const json& r) { return r["idRecording"] == recordingId; });
  if (it == p.recordings.end()) return Response::notFound("No recording " + recordingId);
  // Must come before the erase, as it reads the recording. The type decides which part of the
  // quota gets the seconds.
  Data::changeFree(p.quota, Data::quotaKindOf(*it), Data::secondsOf(*it));
  p.recordings.erase(it);
  // Takes a deleted episode out of its series. The series stays, even with no episodes left, until
  // deleteSeries removes it.
  for (auto& s : p.series) std::erase(s.episodeIds, recordingId);
  return Response::empty(204);
}

Response RecordingCatalogue::startSeries(int profileId, const std::string& programId, const std::string& channelId) {
  std::lock_guard lock(mutex_);
  auto& p = data_->profile(profileId);
  const auto programNumber = integerOf(programId);
  const auto channelNumber = integerOf(channelId);
  if (!programNumber || !channelNumber) return Response::badRequest("program_id and channel_id must be numbers");
  const auto programme = data_->programme(*programNumber);
  if (!programme) return Response::notFound("No programme " + programId);
  // The channel must be the programme's own, because a series is known by its uid and channel
  // together.
  if ((*programme)["idChannel"].get<long long>() != *channelNumber) {
    return Response::badRequest("Programme " + programId + " is not on channel " + channelId);
  }
  if (!programme->contains("seriesUid")) return Response::badRequest("Programme " + programId + " is not part of a series");
  // Copied out, as the uid is needed for the comparison, the new series and the answer.
  const std::string uid = (*programme)["seriesUid"];
  for (const auto& s : p.series) {
    if (s.seriesUid == uid && s.channelId == *channelNumber) return conflict("Series " + uid + " is already recorded");
  }
  // One free second is enough to start a series. Its episodes are gathered further down, and
  // changeFree doesn't let the free time fall below 0.
  if (!Data::fits(p.quota, "series", 1)) {
    return Response::error(403, kQuotaExceeded, "Recording quota exceeded", "No free series recording time");
  }
  Data::Series series{uid, *channelNumber, 7, {}};
  for (const auto& candidate : data_->programmes) {
    // Takes past and coming programmes alike. For "s-reka" these are 5003, 5004 and 5009, which
    // cost 3 times 3000, so 9000 seconds.
    if (candidate.value("seriesUid", "") != uid || candidate["idChannel"].get<long long>() != *channelNumber) continue;
    auto episode = data_->recordingOf(candidate, "SERIES");
    series.episodeIds.push_back(episode["idRecording"]);
    p.recordings.push_back(std::move(episode));
  }
  // A series of the guide: its first episode is the programme asked for.
  if (series.episodeIds.empty()) {
    // Reached for a programme that came from the guide, as the loop above looks through the
    // recorder's own table alone.
    auto episode = data_->recordingOf(*programme, "SERIES");
    series.episodeIds.push_back(episode["idRecording"]);
    p.recordings.push_back(std::move(episode));
  }
  for (const auto& id : series.episodeIds) {
    // Charged after the episodes are in the list, because they are looked up by id. Both ways of
    // gathering them are covered by this one loop.
    if (const json* episode = data_->findRecording(p, id)) Data::changeFree(p.quota, "series", -Data::secondsOf(*episode));
  }
  p.series.push_back(std::move(series));
  return Response::json({{"seriesUid", uid}}, 201);
}

// Removes the series together with the episodes it still lists. An episode adopted earlier is no
// longer listed and stays.
Response RecordingCatalogue::deleteSeries(int profileId, const std::string& seriesUid, const std::string& channelId) {
  std::lock_guard lock(mutex_);
  auto& p = data_->profile(profileId);
  const auto channel = integerOf(channelId);
  auto it = std::find_if(p.series.begin(), p.series.end(), [&](const Data::Series& s) {
    // A channelId that is no number matches no series, so it ends in the same 404 as an unknown
    // one.
    return channel && s.seriesUid == seriesUid && s.channelId == *channel;
  });
  if (it == p.series.end()) return Response::notFound("No series " + seriesUid + " on channel " + channelId);
  for (const auto& id : it->episodeIds) {
    // The seconds go back before the recording is erased, since the pointer is invalid afterwards.
    if (const json* episode = data_->findRecording(p, id)) Data::changeFree(p.quota, "series", Data::secondsOf(*episode));
    std::erase_if(p.recordings, [&](const json& r) { return r["idRecording"] == id; });
  }
  // Comes after the loop, which still reads the ids held by this series.
  p.series.erase(it);
  return Response::empty(204);
}

// Turns an episode into a kept recording: same id and times, but type "EPG" and no tie to its
// series, so deleting the series later leaves it alone.
Response RecordingCatalogue::adoptEpisode(int profileId, const std::string& recordingId) {
  std::lock_guard lock(mutex_);
  auto& p = data_->profile(profileId);
  json* r = data_->findRecording(p, recordingId);
  if (!r) return Response::notFound("No recording " + recordingId);
  if (r->value("recordingType", "") != "SERIES") return Response::badRequest("Recording " + recordingId + " is no episode");
  // Checked before anything is changed, so a refusal leaves the episode in its series. The
  // permanent part must have room for the whole length, whatever the series part gets back.
  if (!Data::fits(p.quota, "permanent", Data::secondsOf(*r))) {
    return Response::error(403, kQuotaExceeded, "Recording quota exceeded", "No free permanent recording time");
  }
  for (auto& s : p.series) std::erase(s.episodeIds, recordingId);
  (*r)["recordingType"] = "EPG";
  r->erase("seriesUid");
  // The episode now counts against the kept recordings, not the series.
  Data::changeFree(p.quota, "series", Data::secondsOf(*r));
  // The charge follows the new type: from now on quotaKindOf names "permanent", so a later
  // deletion gives the seconds back to the part that paid. An episode of 50 minutes moves 3000
  // seconds.
  Data::changeFree(p.quota, "permanent", -Data::secondsOf(*r));
  return Response::json(*r);
}

Response RecordingCatalogue::setReminder(int profileId, const std::string& programId, const std::string& offset) {
  std::lock_guard lock(mutex_);
  auto& p = data_->profile(profileId);
  const auto programNumber = integerOf(programId);
  const auto seconds = integerOf(offset);
  if (!programNumber) return Response::badRequest("The programme id must be a number: \"" + programId + "\"");
  if (!seconds) return Response::badRequest("reminder_offset must be a whole number of seconds: \"" + offset + "\"");
  const auto programme = data_->programme(*programNumber);
  if (!programme) return Response::notFound("No programme " + programId);
  json reminder = {{"type", "NORMAL"},
                   {"title", (*programme)["title"]},
                   {"idChannel", (*programme)["idChannel"]},
                   {"idProgram", *programNumber},
                   {"activationTime", *seconds},
                   {"start", (*programme)["start"]}};
  // A programme has one reminder at most, so setting it again replaces the old one and moves it to
  // the end. This comes after all checks, so a refused request keeps the old reminder.
  std::erase_if(p.reminders, [&](const json& r) { return r.value("idProgram", 0LL) == *programNumber; });
  p.reminders.push_back(reminder);
  return Response::json(reminder, 201);
}

Response RecordingCatalogue::deleteReminder(int profileId, const std::string& programId) {
  std::lock_guard lock(mutex_);
  auto& p = data_->profile(profileId);
  const auto programNumber = integerOf(programId);
  // An id that is no number matches nothing and is answered like a missing reminder, with 404.
  const auto removed = std::erase_if(
      p.reminders, [&](const json& r) { return programNumber && r.value("idProgram", 0LL) == *programNumber; });
  if (removed == 0) return Response::notFound("No reminder for programme " + programId);
  return Response::empty(204);
}

Response RecordingCatalogue::setBookmark(int profileId, const std::string& contentUid, const std::string& offset,
                                         const std::string& bookmarkType,
                                         const std::optional<std::string>& subtitleLanguage,
                                         const std::optional<std::string>& audioLanguage) {
  std::lock_guard lock(mutex_);
  auto& p = data_->profile(profileId);
  const auto position = integerOf(offset);
  // The parsing accepts a minus sign, so negative offsets are refused here. That also keeps -1,
  // the default for a missing offset in the comparison below, from matching.
  if (!position || *position < 0) return Response::badRequest("The offset must be a whole number: \"" + offset + "\"");
  std::string word;
  // Setting takes the word in lower case and stores it in upper case; deleteBookmark expects the
  // upper-case form.
  if (bookmarkType == "auto") word = "AUTO";
  if (bookmarkType == "manual") word = "MANUAL";
  if (word.empty()) return Response::badRequest("bookmark_type must be auto or manual, not \"" + bookmarkType + "\"");
  json bookmark = {{"type", word}, {"contentUid", contentUid}, {"offset", *position}};
  // A language that was not given leaves its key out, rather than storing an empty one.
  if (subtitleLanguage) bookmark["subtitleLanguage"] = *subtitleLanguage;
  if (audioLanguage) bookmark["audioLanguage"] = *audioLanguage;
  // A bookmark is known by its content, offset and type (as a deletion names
  // it): the resume point kept on leaving at the very second of a bookmark
  // the user set (a film that did not move on, on a slow device) is another.
  std::erase_if(p.bookmarks, [&](const json& b) {
    return b.value("contentUid", "") == contentUid && b.value("offset", -1.0) == static_cast<double>(*position) &&
           b.value("type", "") == word;
  });
  // Any bookmark with the same content, offset and type is gone by now, so a repeated request
  // renews the entry, languages included, and doesn't add a second.
  p.bookmarks.push_back(bookmark);
  return Response::json(bookmark, 201);
}

Response RecordingCatalogue::deleteBookmark(int profileId, const std::string& contentUid, const std::string& offset,
                                            const std::string& bookmarkType) {
  std::lock_guard lock(mutex_);
  auto& p = data_->profile(profileId);
  // An unknown type is a bad request, while a known type with no matching bookmark is a 404.
  if (bookmarkType != "AUTO" && bookmarkType != "MANUAL") {
    return Response::badRequest("bookmark_type must be AUTO or MANUAL, not \"" + bookmarkType + "\"");
  }
  // Read as a decimal number, not just an integer, and compared as a double, so "42.0" removes a
  // bookmark stored at 42, and bookmarks put in by setBookmarks may have fractions. A text that is
  // no number matches nothing.
  const auto position = numberOf(offset);
  const auto removed = std::erase_if(p.bookmarks, [&](const json& b) {
    return position && b.value("contentUid", "") == contentUid && b.value("offset", -1.0) == *position &&
           b.value("type", "") == bookmarkType;
  });
  if (removed == 0) return Response::notFound("No " + bookmarkType + " bookmark of " + contentUid + " at " + offset);
  return Response::empty(204);
}

}  // namespace lumidor::sim
