// The programme guide, programme details and recommendations, from the
// generated channel catalogue. The guide of a day is the local calendar day
// of the asked date in the asked time zone ("+0100", "-0500"): every
// programme on air at some time of it, so a programme across midnight is
// on both days. A guide list
// answer is made once and kept: the guide never changes, and a week of it
// for a thousand channels is then only sent, so a client measured against
// the simulator measures itself.
#include "sim/ChannelCatalogue.h"
#include "sim/Language.h"
#include "sim/Middleware.h"
#include "sim/MiddlewareTime.h"
#include "sim/RecordingCatalogue.h"
#include "sim/Routes.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace lumidor::sim {
namespace {

using nlohmann::json;

constexpr long long kGuideDayMs = 86400000LL;

bool digits(const std::string& text, std::size_t from, std::size_t count) {
  if (text.size() < from + count) return false;
  return std::all_of(text.begin() + static_cast<long>(from), text.begin() + static_cast<long>(from + count),
                     [](unsigned char c) { return std::isdigit(c); });
}

long long daysFromCivil(long long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

// "yyyy-MM-dd" to its day number since 1970.
std::optional<long long> dayOf(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !digits(text, 0, 4) || !digits(text, 5, 2) ||
      !digits(text, 8, 2)) {
    return std::nullopt;
  }
  const unsigned month = static_cast<unsigned>(std::stoi(text.substr(5, 2)));
  const unsigned day = static_cast<unsigned>(std::stoi(text.substr(8, 2)));
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  return daysFromCivil(std::stoll(text.substr(0, 4)), month, day);
}

// "+0100" / "-0500" to milliseconds east of UTC.
std::optional<long long> offsetOf(const std::string& text) {
  if (text.size() != 5 || (text[0] != '+' && text[0] != '-') || !digits(text, 1, 4)) return std::nullopt;
  const long long minutes = std::stoll(text.substr(1, 2)) * 60 + std::stoll(text.substr(3, 2));
  if (minutes > 14 * 60) return std::nullopt;
  return (text[0] == '-' ? -1 : 1) * minutes * 60000LL;
}

// The guide list answers made so far, by everything that shapes one; the
// oldest goes when more than kKept are held (a day for a thousand channels
// is about ten megabytes).
class ListAnswers {
 public:
  std::optional<Response> find(const std::string& key) {
    std::lock_guard lock(mutex_);
    const auto it = answers_.find(key);
    if (it == answers_.end()) return std::nullopt;
    return it->second;
  }
  void keep(const std::string& key, const Response& answer) {
    std::lock_guard lock(mutex_);
    if (!answers_.emplace(key, answer).second) return;
    order_.push_back(key);
    if (order_.size() > kKept) {
      answers_.erase(order_.front());
      order_.pop_front();
    }
  }

 private:
  static constexpr std::size_t kKept = 16;
  std::mutex mutex_;
  std::map<std::string, Response> answers_;
  std::deque<std::string> order_;
};

long long nowMs() { return middlewareNowMs(); }

}  // namespace

namespace {

// One of the recorder's programmes in the guide's form.
std::optional<nlohmann::json> recordedProgramme(const Middleware& sim, long long id) {
  const auto recorder = recordingCatalogueOf(sim);
  if (!recorder) return std::nullopt;
  for (const auto& p : recorder->programmes()) {
    if (p["idProgram"].get<long long>() != id) continue;
    const long long start = p["start"].get<long long>();
    const long long end = p["end"].get<long long>();
    return nlohmann::json{{"id", id},
                          {"channelId", p["idChannel"]},
                          {"title", p["title"]},
                          {"description", nullptr},
                          {"seriesId", p.value("seriesUid", nlohmann::json())},
                          {"duration", (end - start) / 60000},
                          {"start", start},
                          {"imageUrl", "{server}/images/epg/" + std::to_string(id) + ".jpg"},
                          {"genres", nlohmann::json::array()},
                          {"ageRating", p.value("parentalRating", 0)},
                          {"barred", false},
                          {"recordable", true}};
  }
  return std::nullopt;
}

}  // namespace

void installGuideRoutes(Middleware& sim) {
  auto answers = std::make_shared<ListAnswers>();

  // One day of guide, for one channel or the whole region; one page of up to page_size programmes.
  sim.addEndpoint("GET", "EPG_LIST_URL", "", [answers, &sim](const Request& r) {
    const ChannelCatalogue& channels = ChannelCatalogue::shared();
    const auto day = dayOf(r.param("date"));
    if (!day) return Response::badRequest("date must be yyyy-MM-dd, was \"" + r.param("date") + "\"");
    const auto offset = offsetOf(r.param("time_zone"));
    if (!offset) return Response::badRequest("time_zone must be like +0100, was \"" + r.param("time_zone") + "\"");
    const std::string sizeText = r.hasParam("page_size") ? r.param("page_size") : "100";
    const std::string pageText = r.hasParam("page") ? r.param("page") : "1";
    if (!digits(sizeText, 0, sizeText.size()) || sizeText.empty() || sizeText.size() > 7 ||
        !digits(pageText, 0, pageText.size()) || pageText.empty() || pageText.size() > 7 || std::stoi(sizeText) < 1 ||
        std::stoi(pageText) < 1) {
      return Response::badRequest("page and page_size must be positive numbers");
    }
    const long long from = *day * kGuideDayMs - *offset;
    const long long to = from + kGuideDayMs;
    const bool oneChannel = r.hasParam("channel_id");
    const std::string id = oneChannel ? r.param("channel_id") : std::string();
    if (oneChannel &&
        (!digits(id, 0, id.size()) || id.empty() || id.size() > 9 || !channels.hasChannel(std::stoll(id)))) {
      return Response::error(404, ErrorCode::NotFound, "Channel not found", "No channel \"" + id + "\"");
    }
    const std::string key = r.server + "\n" + r.path + "\n" + std::to_string(from) + "\n" + (oneChannel ? id : "*") +
                            "\n" + std::to_string(std::stoi(pageText)) + "\n" + std::to_string(std::stoi(sizeText)) +
                            "\n" + (languageOf(r) == Language::Slovene ? "sl" : "en");
    // What a test gave besides the catalogue's, on its day and channel.
    json added = json::array();
    for (auto& p : sim.guideProgrammes()) {
      const long long start = p.value("start", 0LL);
      if (start < from || start >= to) continue;
      if (oneChannel && p.value("channelId", 0LL) != std::stoll(id)) continue;
      added.push_back(std::move(p));
    }
    if (added.empty()) {
      if (auto kept = answers->find(key)) return std::move(*kept);
    }
    json items = json::array();
    if (oneChannel) {
      for (auto& p : channels.programmesOnAir(std::stoll(id), from, to)) items.push_back(std::move(p));
    } else {
      for (const auto& channel : channels.channels()) {
        for (auto& p : channels.programmesOnAir(channel["id"].get<long long>(), from, to)) items.push_back(std::move(p));
      }
    }
    for (auto& p : added) items.push_back(std::move(p));
    json page = pageOf(std::move(items), std::stoi(pageText), std::stoi(sizeText), r.path);
    translateLabels(page, languageOf(r));
    Response answer = Response::json(Catalogue::publicView(std::move(page), r.server));
    if (added.empty()) answers->keep(key, answer);
    return answer;
  });

  sim.addEndpoint("GET", "PROGRAM_DETAILS_URL", "", [&sim](const Request& r) {
    const auto id = r.pathInt("programId");
    // A small id is one of the recorder's own programmes (the guide's ids
    // carry their day): read as a guide id it would name another programme.
    const auto programme = !id ? std::nullopt
                           : *id < 1000000 ? recordedProgramme(sim, *id)
                                           : ChannelCatalogue::shared().programme(*id);
    if (!programme) {
      return Response::error(404, ErrorCode::NotFound, "Program not found",
                             "No program \"" + (r.pathParams.count("programId") ? r.pathParams.at("programId") : "") +
                                 "\"");
    }
    json answer = *programme;
    translateLabels(answer, languageOf(r));
    return Response::json(Catalogue::publicView(answer, r.server));
  });

  // What is on soon on the most watched channels: first the film on air or
  // next among them (a list of today's that is never empty, whatever the
  // hour), then every seventh programme starting in the next 30 hours, at
  // most 15.
  sim.addEndpoint("GET", "RECOMENDATIONS_URL", "", [](const Request& r) {
    const ChannelCatalogue& channels = ChannelCatalogue::shared();
    const long long now = nowMs();
    json list = json::array();
    std::optional<json> film;
    std::size_t seen = 0;
    for (const auto& uid : channels.topWatchedUids()) {
      for (const auto& channel : channels.channels()) {
        if (channel["uid"] != uid) continue;
        const long long id = channel["id"].get<long long>();
        for (auto& p : channels.programmes(id, now - 6 * 3600000LL, now + 30 * 3600000LL)) {
          const long long start = p["start"].get<long long>();
          const bool onAirOrNext = start + p["duration"].get<long long>() * 60000LL > now;
          if (onAirOrNext && !p["genres"].empty() && p["genres"][0] == "Film" &&
              (!film || start < (*film)["start"].get<long long>())) {
            film = p;
          }
          if (start >= now && seen++ % 7 == 0 && list.size() < 14) list.push_back(std::move(p));
        }
      }
    }
    if (film) {
      list.erase(std::remove(list.begin(), list.end(), *film), list.end());
      list.insert(list.begin(), std::move(*film));
    }
    translateLabels(list, languageOf(r));
    return Response::json(Catalogue::publicView(json{{"list", list}, {"nextPageLink", "null"}}, r.server));
  });
}

}  // namespace lumidor::sim
