#include "middleware/responses/KLEpgResponse.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "core/KLCacheManager.h"
#include "core/KLConfigurationManager.h"
#include "core/KLLogger.h"
#include "core/NSDateMidnight.h"
#include "core/Util.h"
#include "middleware/records/KLProgram.h"
#include "middleware/responses/GuideDayReader.h"
#include "middleware/rest/KLRequestURL.h"
#include "middleware/rest/KLUserRequestsSupport.h"
#include "core/JSON.h"
#include "platform/base/Clock.h"
#include "platform/base/Format.h"
#include "platform/base/HugePages.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/JSON.h"

namespace lumidor {

using platform::base::Any;

namespace {

std::string languageValue() { return KLRequestURL::queryValue(KLUserRequestsSupport::currentLanguage()); }

std::string programCacheKey(const Any& region, const Any& programId) {
  return platform::base::format("%@-%@", region, programId);
}

}  // namespace

// ---- a day's guide made of one body ----

struct KLEpgResponse::ParsedDay {
  std::string key;  // the request's URL
  // Shared with the HTTP cache's kept body once that is seen to hold the
  // same bytes: the same pointer then tells the same body.
  std::shared_ptr<const Data> body;
  Programs programs;
};

namespace {

// Today and the days either side are what screens and the player ask for;
// a day for a thousand channels is some ten megabytes in memory.
constexpr std::size_t kParsedDaysKept = 3;

template <class Day>
class ParsedDays {
 public:
  std::shared_ptr<const Day> find(const std::string& key) {
    std::lock_guard lock(mutex_);
    for (const auto& day : days_) {
      if (day->key == key) return day;
    }
    return nullptr;
  }
  void keep(std::shared_ptr<const Day> day) {
    std::vector<std::shared_ptr<const Day>> dropped;
    {
      std::lock_guard lock(mutex_);
      for (auto it = days_.begin(); it != days_.end();) {
        if ((*it)->key == day->key) {
          dropped.push_back(std::move(*it));
          it = days_.erase(it);
        } else {
          ++it;
        }
      }
      if (days_.size() >= kParsedDaysKept) {
        dropped.push_back(std::move(days_.front()));
        days_.erase(days_.begin());
      }
      days_.push_back(std::move(day));
    }
    // A day dropped may hold the last hold on megabytes and tens of
    // thousands of records: freed on a background queue, not under the
    // lock nor by this caller.
    if (!dropped.empty()) {
      platform::dispatch::global(platform::dispatch::QoS::Background)->async([dropped = std::move(dropped)]() mutable { dropped.clear(); });
    }
  }

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<const Day>> days_;  // oldest first
};

template <class Day>
ParsedDays<Day>& parsedDays() {
  static auto* days = new ParsedDays<Day>();  // never destroyed: requests may run while the process exits
  return *days;
}

// A day for a thousand channels is some 30,000 programmes, each made of its
// fields in well over a microsecond: read in parts side by side, each part
// on its own handle of the document, the day is read in a fraction of the
// time. A short list is read on this thread.
constexpr std::size_t kProgramsReadInParts = 4096;
constexpr std::size_t kMostParts = 4;

// The programmes of the answer's list, in its order; false when one cannot
// be read (the answer is then no guide).
bool readPrograms(const JSON& list, KLEpgResponse::Programs& programs) {
  if (list.type() != JSON::Type::array) return false;
  std::size_t count = 0;
  list.forEachElement([&count](const JSON&) { ++count; });
  std::vector<std::shared_ptr<KLProgram>> read(count);
  std::atomic<bool> refused{false};
  // Each part walks the list on a handle of its own and reads its own run.
  auto readPart = [&list, &read, &refused](std::size_t from, std::size_t to) {
    std::size_t i = 0;
    list.ownHandle().forEachElement([&](const JSON& element) {
      if (i >= from && i < to && !refused.load(std::memory_order_relaxed)) {
        read[i] = KLProgram::initWithJSON(element);
        if (!read[i]) refused.store(true, std::memory_order_relaxed);
      }
      ++i;
    });
  };
  const std::size_t parts =
      count < kProgramsReadInParts
          ? 1
          : std::min<std::size_t>(kMostParts, std::max(1U, std::thread::hardware_concurrency()));
  std::vector<std::future<void>> others;
  const std::size_t share = (count + parts - 1) / parts;
  for (std::size_t part = 1; part < parts; ++part) {
    const std::size_t from = part * share, to = std::min(count, from + share);
    if (from >= to) break;
    try {
      others.push_back(std::async(std::launch::async, readPart, from, to));
    } catch (const std::system_error&) {
      readPart(from, to);  // no thread to spare: this one reads it
    }
  }
  readPart(0, std::min(count, share));
  for (auto& other : others) other.get();
  if (refused.load()) return false;
  programs.reserve(count);
  for (auto& program : read) programs.push_back(std::move(program));
  return true;
}

}  // namespace

std::optional<KLEpgResponse::Any> KLEpgResponse::keptAnswerFor(const Data& body) {
  answeredDay_.reset();
  newBody_.reset();
  keepsNewBody_ = false;
  if (!channelId_.isNull()) return std::nullopt;  // one channel's day is small: parsed each time
  parsedDayKey_ = requestUrl();
  if (auto day = parsedDays<ParsedDay>().find(parsedDayKey_); day && *day->body == body) {
    answeredDay_ = day;
    return Any::object(day);
  }
  keepsNewBody_ = true;
  return std::nullopt;
}

namespace {

// A day is megabytes: kept in huge pages where the system has them.
KLEpgResponse::Data copyOfBody(const KLEpgResponse::Data& body) {
  KLEpgResponse::Data copy;
  platform::base::reserveInHugePages(copy, body.size());
  copy.assign(body.begin(), body.end());
  return copy;
}

}  // namespace

std::optional<KLEpgResponse::Any> KLEpgResponse::answerForUnchangedBody(const Data& body) {
  if (auto kept = keptAnswerFor(body)) return kept;
  if (keepsNewBody_) newBody_ = copyOfBody(body);
  return std::nullopt;
}

std::optional<KLEpgResponse::Any> KLEpgResponse::answerForBody(Data& body) {
  if (auto kept = keptAnswerFor(body)) return kept;
  auto day = dayReadFrom(body);
  if (!day) {
    // Left to the general reader, whose day is kept with a copy.
    if (keepsNewBody_) newBody_ = copyOfBody(body);
    return std::nullopt;
  }
  std::shared_ptr<const Data> taken;
  if (keepsNewBody_) taken = std::make_shared<const Data>(std::move(body));
  return answerWithDay(std::move(day), std::move(taken));
}

std::optional<KLEpgResponse::Any> KLEpgResponse::answerForKeptBody(const std::shared_ptr<const Data>& body) {
  answeredDay_.reset();
  newBody_.reset();
  if (!channelId_.isNull() || !body) return std::nullopt;
  const std::string key = requestUrl();
  auto day = parsedDays<ParsedDay>().find(key);
  if (!day) return std::nullopt;
  if (day->body != body) {
    // Read from a copy of these bytes (or of others): compared once, then
    // kept with the cache's body so the next time the pointer tells.
    if (*day->body != *body) return std::nullopt;
    auto shared = std::make_shared<ParsedDay>(ParsedDay{key, body, day->programs});
    parsedDays<ParsedDay>().keep(shared);
    day = std::move(shared);
  }
  parsedDayKey_ = key;
  answeredDay_ = day;
  return Any::object(day);
}

std::shared_ptr<KLEpgResponse::ParsedDay> KLEpgResponse::dayReadFrom(const Data& body) const {
  auto day = std::make_shared<ParsedDay>();
  // The plain form of a day is read in one pass; any other through the
  // parsed document, which makes the same records of what both read.
  if (auto programs = readGuideDay(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()))) {
    day->programs = std::move(*programs);
  } else {
    const auto answer = JSON::parse(body.data(), body.size());
    // What the general reader refuses or reads as no guide is its to report.
    if (!answer || answer->type() != JSON::Type::object ||
        answer->depth() > static_cast<std::size_t>(platform::foundation::JSONSerialization::kMaxDepth) ||
        !(*answer)["errors"].isNull()) {
      return nullptr;
    }
    const JSON list = (*answer)["list"];
    if (list.type() != JSON::Type::array) return nullptr;
    if (!readPrograms(list, day->programs)) return nullptr;
  }
  return day;
}

std::optional<KLEpgResponse::Any> KLEpgResponse::answerWithDay(std::shared_ptr<ParsedDay> day,
                                                              std::shared_ptr<const Data> body) {
  if (body) {
    day->key = parsedDayKey_;
    day->body = std::move(body);
    parsedDays<ParsedDay>().keep(day);
  }
  newBody_.reset();
  keepsNewBody_ = false;
  answeredDay_ = day;
  return Any::object(std::shared_ptr<const ParsedDay>(std::move(day)));
}

std::optional<KLEpgResponse::Any> KLEpgResponse::answerReadFromBody(const Data& body) {
  auto day = dayReadFrom(body);
  if (!day) return std::nullopt;
  std::shared_ptr<const Data> kept;
  if (newBody_) kept = std::make_shared<const Data>(std::move(*newBody_));
  return answerWithDay(std::move(day), std::move(kept));
}

std::string KLEpgResponse::requestUrl() const {
  std::string url = KLRequestURL::fill(KLConfigurationManager::sharedInstance().EPG_LIST_URL(),
                                       {{"{regionId}", KLUserRequestsSupport::region()}});
  Util& util = Util::sharedUtil();
  const std::string date = KLRequestURL::queryValue(util.latinStringFromDate(epgDate_, false, "yyyy-MM-dd"));
  // The offset in Latin digits, from a formatter kept for it: the shared one
  // is set to another pattern between guide requests and built again each time.
  const std::string timeZone =
      KLRequestURL::queryValue(util.latinStringFromDate(platform::base::Clock::currentDate(), false, "Z"));
  if (!channelId_.isNull()) {
    url += platform::base::format("?channel_id=%@&date=%@&page_size=100000&time_zone=%@&page=1",
                                  KLRequestURL::queryValue(channelId_), date, timeZone);
  } else {
    url += platform::base::format("?date=%@&page_size=100000&time_zone=%@&page=1", date, timeZone);
  }
  url += platform::base::format("&language=%@", languageValue());
  // Whatever else put a "+" in, it must not reach the middleware as a space.
  std::string escaped;
  escaped.reserve(url.size() + 8);
  for (char c : url) {
    if (c == '+') {
      escaped += "%2B";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

KLEpgResponse::Programs KLEpgResponse::processPrograms(const Any& response) {
  if (auto day = response.getObject<const ParsedDay>(); day && day == answeredDay_) {
    markAnswerPassed();  // read from bytes that passed the check (now or when they were first read)
    answerWasAGuide_ = true;
    return day->programs;
  }
  std::optional<Data> body = std::move(newBody_);
  newBody_.reset();
  didReceiveResponse(response);
  const platform::base::Array* list = response["list"].getArray();
  answerWasAGuide_ = lastResponsePassed() && list;
  if (!answerWasAGuide_) {
    KLLog(3, "Failed to process epg response!");
    return {};
  }
  Programs programs;
  programs.reserve(list->size());
  for (const Any& element : *list) {
    if (!element.isDictionary()) {
      KLLog(3, "Failed to make KLProgram from a guide element that is not an object.");
      continue;
    }
    programs.push_back(KLProgram::initWithDictionary(element, nullptr));
  }
  if (body) {
    auto day = std::make_shared<ParsedDay>();
    day->key = parsedDayKey_;
    day->body = std::make_shared<const Data>(std::move(*body));
    day->programs = programs;
    parsedDays<ParsedDay>().keep(std::move(day));
  }
  return programs;
}

std::shared_ptr<const KLEpgResponse::Programs> KLEpgResponse::processDay(const Any& response) {
  if (auto day = response.getObject<const ParsedDay>(); day && day == answeredDay_) {
    markAnswerPassed();
    answerWasAGuide_ = true;
    return std::shared_ptr<const Programs>(day, &day->programs);
  }
  return std::make_shared<const Programs>(processPrograms(response));
}

// ---- one programme ----

std::string KLProgramResponse::requestUrl() const {
  KLRequestURL::Placeholders placeholders{{"{regionId}", KLUserRequestsSupport::region()}};
  if (!programId_.isNull()) placeholders.emplace_back("{programId}", programId_);
  return KLRequestURL::fill(KLConfigurationManager::sharedInstance().PROGRAM_DETAILS_URL(), placeholders) +
         "?language=" + languageValue();
}

std::shared_ptr<KLProgram> KLProgramResponse::processProgram(const Any& response) {
  didReceiveResponse(response);
  if (!lastResponsePassed() || !response.isDictionary()) {
    KLLog(3, "Failed to process program response!");
    return nullptr;
  }
  auto program = KLProgram::initWithDictionary(response, nullptr);
  KLCacheManager::sharedInstance().setObject(program, programCacheKey(KLUserRequestsSupport::region(), program->id()),
                                             KLCacheType::EPG_PROGRAMS);
  return program;
}

// ---- recommendations ----

std::string KLTVRecomendationsResponse::requestUrl() const {
  return KLRequestURL::fill(
             KLConfigurationManager::sharedInstance().RECOMENDATIONS_URL(),
             {{"{regionId}", KLUserRequestsSupport::region()}, {"{userId}", KLUserRequestsSupport::activeUserId()}}) +
         "?language=" + languageValue();
}

std::optional<platform::base::Array> KLTVRecomendationsResponse::processRecommendations(const Any& response) {
  didReceiveResponse(response);
  const platform::base::Array* list = response["list"].getArray();
  if (!lastResponsePassed() || !list) {
    KLLog(3, "Failed to process tvRecommendations response!");
    return std::nullopt;
  }
  const platform::base::Date endOfToday = midnight(platform::base::Clock::currentDate());
  const Any region = KLUserRequestsSupport::region();
  KLCacheManager& cache = KLCacheManager::sharedInstance();
  platform::base::Array ids;
  for (const Any& element : *list) {
    if (!element.isDictionary()) {
      KLLog(3, "Failed to make KLProgram from a recommendation that is not an object.");
      continue;
    }
    auto program = KLProgram::initWithDictionary(element, nullptr);
    if (program->startDate() < endOfToday) ids.push_back(program->id());
    cache.setObject(program, programCacheKey(region, program->id()), KLCacheType::EPG_PROGRAMS);
  }
  cache.setObject(Any(ids), programCacheKey(region, KLUserRequestsSupport::activeUserId()),
                  KLCacheType::TV_RECOMMENDATIONS);
  return ids;
}

}  // namespace lumidor
