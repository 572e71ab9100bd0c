#include "channeldata/KLEpgManager.h"
#include "middleware/records/KLRecordLookups.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <ctime>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "channeldata/KLChannelManager.h"
#include "channeldata/KLProgramService.h"
#include "channeldata/KLUserChannel.h"
#include "channeldata/SQLiteStore.h"
#include "core/KLConfigurationManager.h"
#include "core/KLError.h"
#include "core/KLEventManager.h"
#include "core/KLLocalizationManager.h"
#include "core/KLLogger.h"
#include "middleware/push/KLBSMessage.h"
#include "middleware/records/KLChannelInfo.h"
#include "middleware/records/KLProgram.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/records/KLUser.h"
#include "middleware/signin/KLUserManager.h"
#include "platform/base/Clock.h"
#include "platform/base/Format.h"
#include "platform/base/SystemLog.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/Timer.h"
#include "platform/foundation/Calendar.h"

namespace lumidor {

using platform::base::Any;
using platform::base::Array;
using platform::base::Date;
using platform::base::Dictionary;
using platform::base::ErrorPtr;
using platform::base::format;
using Programs = KLEpgManager::Programs;

namespace {

template <class... Args>
void systemLog(std::string_view fmt, const Args&... args) {
  platform::base::SystemLog::write(format(fmt, args...));
}

// A date as the platform prints one: "2017-07-14 02:40:00 +0000".
std::string dateText(Date date) {
  const auto seconds = static_cast<std::time_t>(date.timeIntervalSince1970());
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &parts);
  return text;
}

const char* yesNo(bool value) { return value ? "YES" : "NO"; }

// The user's calendar, made once per thread for the default zone: every
// guide question asks it several times, and making one builds an ICU
// calendar. Made again when the default zone changes; handed out as a copy
// (its state is shared and immutable), so no caller holds one that goes.
platform::foundation::Calendar currentCalendar() {
  thread_local std::optional<platform::foundation::Calendar> kept;
  auto zone = platform::foundation::TimeZone::local();
  if (!kept || !(kept->timeZone() == zone)) kept.emplace(std::move(zone));
  return *kept;
}

// An id as its text (stringValue) tells it: the whole number that text
// spells when it spells one, else the text. Ids are numbers almost always,
// and a number is found in a hash without its text being made.
struct IdKey {
  bool isNumber;
  std::int64_t number;
  std::string text;
};

IdKey idKeyOf(const Any& id) {
  if (const std::int64_t* number = id.getInt()) return {true, *number, {}};
  std::string text = id.stringValue();
  std::int64_t number = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (ec == std::errc() && end == text.data() + text.size() && std::to_string(number) == text) {
    return {true, number, {}};
  }
  return {false, 0, std::move(text)};
}

std::string textOf(const IdKey& key) { return key.isNumber ? std::to_string(key.number) : key.text; }

// The programmes once each (equal ids count once), in first-seen order.
Programs distinctPrograms(const Programs& programs) {
  Programs distinct;
  distinct.reserve(programs.size());
  std::unordered_set<std::int64_t> seenNumbers;
  seenNumbers.reserve(programs.size());
  std::unordered_set<std::string> seenTexts;
  for (const auto& program : programs) {
    if (!program) continue;
    IdKey key = idKeyOf(program->id());
    const bool first =
        key.isNumber ? seenNumbers.insert(key.number).second : seenTexts.insert(std::move(key.text)).second;
    if (first) distinct.push_back(program);
  }
  return distinct;
}

// The programmes of each channel (by the channel id's text), in list order.
// One pass with a hash index: a day for a thousand channels is tens of
// thousands of programmes.
std::unordered_map<std::string, Programs> programsByChannel(const Programs& programs) {
  std::unordered_map<std::string, Programs> byChannel;
  for (const auto& program : programs) {
    if (!program) continue;
    const Any channelId = program->channelId();
    if (!channelId.isNull()) byChannel[channelId.stringValue()].push_back(program);
  }
  return byChannel;
}

// The programme on air at `now` of each channel id that has one, in the
// ids' order, to the completion on the main queue.
// `dayBefore` reads the channels' programmes of the day before `now`.
void completeWithCurrentPrograms(const Programs& programs, const std::vector<Any>& channelIds, Date now,
                                 KLEpgManager::ProgramsCompletion completion,
                                 const std::function<Programs(const std::vector<Any>&)>& dayBefore) {
  auto byChannel = programsByChannel(programs);
  // A day's guide holds the programmes that start on it: just after
  // midnight a channel with nothing begun yet today is still showing the
  // day before's last one.
  std::vector<Any> notBegun;
  for (const Any& channelId : channelIds) {
    if (channelId.isNull()) continue;
    const auto ofChannel = byChannel.find(channelId.stringValue());
    const bool begun = ofChannel != byChannel.end() &&
                       std::any_of(ofChannel->second.begin(), ofChannel->second.end(),
                                   [now](const auto& p) { return p && p->startDate() <= now; });
    if (!begun) notBegun.push_back(channelId);
  }
  if (!notBegun.empty() && dayBefore) {
    for (auto& [channel, list] : programsByChannel(dayBefore(notBegun))) {
      auto& ofChannel = byChannel[channel];
      ofChannel.insert(ofChannel.begin(), list.begin(), list.end());
    }
  }
  Programs current;
  for (const Any& channelId : channelIds) {
    if (channelId.isNull()) continue;
    const auto ofChannel = byChannel.find(channelId.stringValue());
    if (ofChannel == byChannel.end()) continue;
    if (auto program = KLEpgManager::currentProgramFromList(ofChannel->second, now, KLEpgManager::kDirectionCurrent)) {
      current.push_back(program);
    }
  }
  platform::dispatch::main()->async([completion = std::move(completion), current = std::move(current)]() mutable {
    if (completion) completion(std::move(current), nullptr);
  });
}

std::vector<Dictionary> rowsOr(std::optional<std::vector<Dictionary>> rows) {
  return rows ? std::move(*rows) : std::vector<Dictionary>();
}

// The 200 path of a day: the day's window is deleted and the programmes
// inserted in one transaction, so a failed insert keeps the old day instead
// of leaving it empty.
// The longest a programme can be: a guide entry longer than this (a
// thousand million minutes was seen) or one that ends when or before it
// starts is not a programme, and would be drawn over the whole day as on
// air or as a cell of no length.
constexpr double kLongestProgramme = 3 * 86400.0;

// Day lists found to hold nothing impossible. The guide answer hands out
// the same parsed day (the same list of the same programmes, which only
// it holds and nobody changes) for as long as its bytes stay the same, so
// a list checked once is not read through again on every question: that
// read locked every programme of the day twice. Watched, not kept alive:
// a list that went can never be taken for one that came after it.
struct WholeDays {
  std::mutex mutex;
  std::vector<std::weak_ptr<const Programs>> lists;  // oldest first
};
constexpr std::size_t kWholeDaysWatched = 4;

WholeDays& wholeDays() {
  static auto* days = new WholeDays();  // never destroyed: read from worker threads
  return *days;
}

bool isKnownWhole(const std::shared_ptr<const Programs>& programs) {
  auto& whole = wholeDays();
  std::lock_guard lock(whole.mutex);
  return std::any_of(whole.lists.begin(), whole.lists.end(),
                     [&programs](const std::weak_ptr<const Programs>& list) { return list.lock() == programs; });
}

void noteWhole(const std::shared_ptr<const Programs>& programs) {
  auto& whole = wholeDays();
  std::lock_guard lock(whole.mutex);
  std::erase_if(whole.lists, [](const std::weak_ptr<const Programs>& list) { return list.expired(); });
  if (whole.lists.size() >= kWholeDaysWatched) whole.lists.erase(whole.lists.begin());
  whole.lists.push_back(programs);
}

// The day's programmes without those that cannot be true, each dropped one
// logged; the same list when none is dropped.
std::shared_ptr<const Programs> withoutImpossiblePrograms(std::shared_ptr<const Programs> programs) {
  if (!programs || programs->empty() || isKnownWhole(programs)) return programs;
  auto impossible = [](const std::shared_ptr<KLProgram>& program) {
    if (!program) return false;
    const double length = program->endDate().timeIntervalSinceDate(program->startDate());
    return !(length > 0) || length > kLongestProgramme;
  };
  if (std::none_of(programs->begin(), programs->end(), impossible)) {
    noteWhole(programs);
    return programs;
  }
  auto kept = std::make_shared<Programs>();
  kept->reserve(programs->size());
  for (const auto& program : *programs) {
    if (!impossible(program)) {
      kept->push_back(program);
      continue;
    }
    KLLog(2, "Dropped guide entry %@ on channel %@ (\"%@\"): it starts %@ and lasts %lld minutes.", program->id(),
          program->channelId(), program->title(), dateText(program->startDate()),
          static_cast<long long>(program->duration() / 60));
  }
  return kept;
}

// Days fetched whose write failed (a full disk), by the start of their
// day window: their programmes are read from here until the day is
// written. Few (the days either side of today), kept for the process.
struct UnstoredDays {
  std::mutex mutex;
  std::map<double, Programs> days;
};
UnstoredDays& unstoredDays() {
  static auto* days = new UnstoredDays();  // never destroyed: read from worker threads
  return *days;
}

bool replaceDay(Date date, const Programs& programs) {
  const Programs distinct = distinctPrograms(programs);
  systemLog("[DEBUG] Will store %lu programs.", distinct.size());
  SQLiteStore store;
  const bool stored = store.replaceProgramsForDate(date, distinct);
  systemLog("[DEBUG] Delete programs for date: %@. Success? %@", dateText(date), yesNo(stored));
  KLLog(1, "Deleting programs .... %@", stored ? "Succeeded" : "Failed");
  systemLog("[DEBUG] Programs inserted? %@", yesNo(stored));
  auto& unstored = unstoredDays();
  const double window = SQLiteStore::dayWindow(date).from;
  std::lock_guard lock(unstored.mutex);
  if (stored) {
    unstored.days.erase(window);
  } else {
    // What was fetched is still shown; the store is asked again with the
    // next load of the day.
    KLLog(3, "Failed to insert EPG data to DB: the day %@ is kept in memory only.", dateText(date));
    unstored.days[window] = distinct;
  }
  return stored;
}

// Of the ids not among `stored`, the programmes held for days that could
// not be stored.
Programs unstoredProgramsWithIds(const std::vector<Any>& programIds, const Programs& stored) {
  Programs programs;
  auto& unstored = unstoredDays();
  std::lock_guard lock(unstored.mutex);
  if (unstored.days.empty()) return programs;
  std::unordered_set<std::string> found;
  for (const auto& program : stored) found.insert(program->id().stringValue());
  std::unordered_set<std::string> wanted;
  for (const Any& id : programIds)
    if (!id.isNull() && !found.count(id.stringValue())) wanted.insert(id.stringValue());
  for (const auto& [window, day] : unstored.days) {
    for (const auto& program : day)
      // A copy each: readers mark and change the records they are given,
      // as they do the fresh ones read from the database.
      if (program && wanted.erase(program->id().stringValue())) programs.push_back(program->copy());
  }
  return programs;
}

// Whether the database still holds the day of an answer. The HTTP cache
// can answer 304 for a day the database lost (a new app version starts with
// an empty database, a purge, a failed write); the map alone would then
// point at programmes nobody can read. A day is written whole, so one row
// of its window tells it is there; without a working copy there is nothing
// to mend by fetching again.
bool isDayStored(Date date) {
  SQLiteStore store;
  return !store.dbFinalPath() || store.hasProgramsForDate(date);
}

}  // namespace

// ---- instance ----

KLEpgManager& KLEpgManager::sharedInstance() {
  static KLEpgManager* instance = [] {
    auto* made = new KLEpgManager();
    made->startRefreshTimer();
    return made;
  }();
  return *instance;
}

KLEpgManager::KLEpgManager() {
  registerForEvents();
  KLLogger::logInfo("Loaded EpgManager.");
}

KLEpgManager::~KLEpgManager() {
  std::shared_ptr<platform::dispatch::Timer> timer;
  {
    std::lock_guard lock(timerMutex_);
    timer = std::move(epgRefreshTimer_);
  }
  if (timer) timer->invalidate();
  unregisterFromEvents();
}

void KLEpgManager::startRefreshTimer() {
  // The instance is never destroyed while the timer runs: the destructor
  // invalidates it first, so the callback may use the instance.
  auto timer = platform::dispatch::Timer::scheduled(kRefreshInterval, true,
                                                    [this](platform::dispatch::Timer&) { refreshEpg(); });
  std::lock_guard lock(timerMutex_);
  epgRefreshTimer_ = std::move(timer);
}

void KLEpgManager::refreshEpg() {
  // The timer fires on the main run loop; the two loads block on the
  // middleware and the database, so they run on a background queue.
  const Date now = platform::base::Clock::currentDate();
  platform::dispatch::global(platform::dispatch::QoS::Utility)->async([now] {
    getProgramListForDate(now);
    getProgramListForDate(currentCalendar().dateByAddingDays(1, now));
  });
}

void KLEpgManager::registerForEvents() {
  KLEventManager::listenForEvent(KLEventMessagingClientMessageReceived, this,
                                 [this](const platform::foundation::Notification& n) { onEventReceived(n); });
}

void KLEpgManager::unregisterFromEvents() { KLEventManager::removeListener(this); }

void KLEpgManager::onEventReceived(const platform::foundation::Notification& notification) {
  if (KLEventManager::getTypeForEvent(notification) != KLEventMessagingClientMessageReceived) return;
  const auto message = KLEventManager::getObjectForEvent(notification).getObject<KLBSMessage>();
  if (!message || message->type() != KLBSMessageTypeResourceChanged) return;
  const auto body = message->bodyAs<KLResourceChangedBody>();
  if (body && body->resource() == KLResourceTypeReminders) invalidateReminders();
}

// ---- guide of a day ----

std::vector<Date> KLEpgManager::getAvailableEPGDays() {
  const long offset = static_cast<long>(KLConfigurationManager::sharedInstance().EPG_MAX_DAYS_OFFSET());
  const auto calendar = currentCalendar();
  const Date now = platform::base::Clock::currentDate();
  std::vector<Date> days;
  for (long day = -offset; day <= offset; ++day) days.push_back(calendar.dateByAddingDays(day, now));
  return days;
}

bool KLEpgManager::p_isEpgDateAvailable(Date date) {
  // The days of getAvailableEPGDays, today first and then outwards: nearly
  // every question is about today, and each day named is a calendar sum.
  const long offset = static_cast<long>(KLConfigurationManager::sharedInstance().EPG_MAX_DAYS_OFFSET());
  if (offset < 0) return false;
  const auto calendar = currentCalendar();
  const Date now = platform::base::Clock::currentDate();
  if (calendar.isDate(date, calendar.dateByAddingDays(0, now))) return true;
  for (long day = 1; day <= offset; ++day) {
    if (calendar.isDate(date, calendar.dateByAddingDays(-day, now)) ||
        calendar.isDate(date, calendar.dateByAddingDays(day, now))) {
      return true;
    }
  }
  return false;
}

namespace {

// The loads of one calendar day of guide: one at a time, under `lock`. A
// load of the whole day that got an answer counts itself in `answered` and,
// when others were waiting for it, leaves its map in `lastAnswer` for them.
// Days are few (the offset either side of today), so they are kept for the
// process's life.
struct DayLoads {
  std::mutex lock;
  std::atomic<std::uint64_t> answered{0};
  std::atomic<int> waiting{0};
  std::optional<Dictionary> lastAnswer;  // under `lock`
};

DayLoads& dayLoads(Date date) {
  static std::mutex guard;
  static std::map<long, std::unique_ptr<DayLoads>> byDay;
  const auto calendar = currentCalendar();
  using Unit = platform::foundation::Calendar::Unit;
  const long day = calendar.component(Unit::year, date) * 10000 + calendar.component(Unit::month, date) * 100 +
                   calendar.component(Unit::day, date);
  std::lock_guard lock(guard);
  auto& slot = byDay[day];
  if (!slot) slot = std::make_unique<DayLoads>();
  return *slot;
}

std::mutex& dayLoadLock(Date date) { return dayLoads(date).lock; }

}  // namespace

std::optional<Dictionary> KLEpgManager::programListForDate(Date date, ErrorPtr* error) {
  if (!p_isEpgDateAvailable(date)) {
    auto limit = KLError::errorWithCode(20016);
    KLLog(3, "%@", limit->localizedDescription());
    platform::base::setError(error, limit);
    return std::nullopt;
  }

  // Screens opening together (the player, its info bar, the rights check,
  // the dashboard's favourites looking for their next programmes) ask for
  // the same day at once: one of them fetches and stores it, and those that
  // waited for it take its answer instead of downloading the day again. A
  // load that failed leaves each waiter to ask for itself.
  DayLoads& loads = dayLoads(date);
  loads.waiting.fetch_add(1);
  const std::uint64_t answeredBefore = loads.answered.load();
  const std::unique_lock dayLoad(loads.lock);
  const bool lastWaiting = loads.waiting.fetch_sub(1) == 1;
  if (loads.answered.load() != answeredBefore && loads.lastAnswer) {
    systemLog("[DEBUG] EPG day %@ taken from the load that just ended", dateText(date));
    Dictionary map = *loads.lastAnswer;
    if (lastWaiting) loads.lastAnswer.reset();
    return map;
  }
  bool answered = false;
  std::optional<Dictionary> map = [&]() -> std::optional<Dictionary> {
    systemLog("[DEBUG] EPG request with date: %@ \n\n\n", dateText(date));
    auto& api = KLRestAPIManager::sharedInstance();
    long status = 0;
    ErrorPtr unreadable;
    // Shared with the parsed day the answer's bytes are kept as: a day served
    // again is not copied for every asker.
    std::shared_ptr<const Programs> programs =
        withoutImpossiblePrograms(api.requestEpgDayForDate(date, &status, false, &unreadable));
    if (!programs) programs = std::make_shared<const Programs>();
    systemLog("[DEBUG] EPG Request response code %lu", status);
    systemLog("[DEBUG] EPG Request response items cound: %lu", programs->size());

    // An answer that came but is no guide (a 200 of malformed JSON) is an
    // error, never a day without programmes.
    if ((status == 200 || status == 304) && unreadable) {
      KLLog(3, "The guide's answer could not be read: %@", unreadable->localizedDescription());
      platform::base::setError(error, unreadable);
      return std::nullopt;
    }

    if (status != 200 && status != 304) {
      KLLog(3, "Could not get any cache data and server issues.");
      platform::base::setError(error,
                               KLError::errorWithDescription("Server difficulties! We don't have cached data.", 10000));
      return Dictionary();
    }

    bool write = false;
    if (!programs->empty()) {
      if (status == 304 && !isDayStored(date)) {
        // The stored HTTP answer outlived the database's copy of the day:
        // fetch the day past the HTTP cache and write it again.
        systemLog("[DEBUG] EPG day %@ missing from db store, fetching it again", dateText(date));
        long freshStatus = 0;
        auto fresh = withoutImpossiblePrograms(api.requestEpgDayForDate(date, &freshStatus, true));
        systemLog("[DEBUG] EPG Request response code %lu", freshStatus);
        if (freshStatus == 200 && fresh && !fresh->empty()) {
          programs = std::move(fresh);
          status = 200;
        }
      }
      write = status == 200;
    }

    // The day is written while it is mapped by channel (both only read the
    // programmes, and each is a good part of a day's load); the day is
    // answered once it is stored.
    std::future<void> stored;
    if (write) {
      systemLog("[DEBUG] Will put date into db store");
      try {
        stored = std::async(std::launch::async, [date, programs] { (void)replaceDay(date, *programs); });
      } catch (const std::system_error&) {
        (void)replaceDay(date, *programs);  // no thread to spare: one after the other
      }
    }
    Dictionary map = p_mapEpgProgramsWithChannels(*programs);
    if (stored.valid()) stored.get();
    if (map.empty()) {
      if (auto channels = KLChannelManager::getAllChannelsWithError(nullptr)) {
        for (const auto& [channelId, channel] : *channels) map.set(std::to_string(channelId), Any(Array()));
      }
    }
    answered = true;
    return map;
  }();
  // Kept only for those already waiting: a later asker asks anew.
  if (answered && loads.waiting.load() > 0) {
    loads.lastAnswer = map;
  } else {
    loads.lastAnswer.reset();
  }
  loads.answered.fetch_add(1);
  return map;
}

std::optional<Dictionary> KLEpgManager::getProgramListForDate(Date date) {
  auto map = programListForDate(date, nullptr);
  if (!map) KLLog(3, "Could not fetch program list for date %@!", dateText(date));
  return map;
}

Array KLEpgManager::p_programListForChannelId(const Any& channelId, Date andDate, ErrorPtr* error) {
  const auto map = programListForDate(andDate, error);
  if (map && !channelId.isNull()) {
    if (const Any* ids = map->find(channelId.stringValue())) {
      if (const Array* list = ids->getArray()) return *list;
    }
  }
  systemLog("No EPG for channel with Id %@", channelId);
  return Array();
}

namespace {

// A day's guide served again from the parsed day the guide answer keeps is
// the very same programme objects in the same order: their map by channel
// is made once for them (a zap asks for the day twice, and mapping every
// programme of the day was most of its time). The map is kept with the
// programmes it was made of, so no other list can be taken for them.
struct MappedDay {
  Programs programs;
  Dictionary map;
};
constexpr std::size_t kMappedDaysKept = 3;  // today and the days either side

std::mutex& mappedDaysMutex() {
  static std::mutex mutex;
  return mutex;
}
std::vector<std::shared_ptr<const MappedDay>>& mappedDays() {
  static auto* days = new std::vector<std::shared_ptr<const MappedDay>>();  // oldest first; never destroyed
  return *days;
}

}  // namespace

Dictionary KLEpgManager::p_mapEpgProgramsWithChannels(const Programs& programs) {
  std::vector<std::shared_ptr<const MappedDay>> kept;
  {
    std::lock_guard lock(mappedDaysMutex());
    kept = mappedDays();
  }
  for (const auto& day : kept) {
    if (!programs.empty() && day->programs == programs) return day->map;
  }
  // One pass: each channel's list is found through a hash index and grows in
  // place; the map then takes the lists in the order their channels came.
  std::vector<std::pair<std::string, Array>> lists;
  std::unordered_map<std::int64_t, std::size_t> indexOfNumber;
  std::unordered_map<std::string, std::size_t> indexOfText;
  for (const auto& program : programs) {
    if (!program) continue;
    // Both ids under one lock: a day is tens of thousands of records.
    IdKey channel{false, 0, {}};
    Any id;
    program->readStoredFields([&channel, &id](const KLProgram::StoredFields& f) {
      channel = idKeyOf(f.channelId);
      id = f.id;
    });
    std::size_t index = lists.size();
    const bool added = channel.isNumber ? indexOfNumber.try_emplace(channel.number, index).second
                                        : indexOfText.try_emplace(channel.text, index).second;
    if (added) {
      lists.emplace_back(textOf(channel), Array());
    } else {
      index = channel.isNumber ? indexOfNumber.at(channel.number) : indexOfText.at(channel.text);
    }
    lists[index].second.push_back(std::move(id));
  }
  Dictionary map;
  map.reserve(lists.size());
  for (auto& [channel, ids] : lists) map.appendNew(std::move(channel), Any(std::move(ids)));  // each channel once
  if (!programs.empty()) {
    auto day = std::make_shared<MappedDay>();
    day->programs = programs;
    day->map = map;
    std::shared_ptr<const MappedDay> dropped;
    {
      std::lock_guard lock(mappedDaysMutex());
      auto& days = mappedDays();
      if (days.size() >= kMappedDaysKept) {
        dropped = std::move(days.front());
        days.erase(days.begin());
      }
      days.push_back(std::move(day));
    }
    // The day dropped may hold the last hold on tens of thousands of
    // records: they are freed on a background queue, not by this caller.
    kept.clear();
    if (dropped) {
      platform::dispatch::global(platform::dispatch::QoS::Background)->async([dropped = std::move(dropped)]() mutable { dropped.reset(); });
    }
  }
  return map;
}

bool KLEpgManager::p_deleteProgramsForDate(Date date) {
  SQLiteStore store;
  const bool deleted = store.deleteProgramsForDate(date);
  systemLog("[DEBUG] Delete programs for date: %@. Success? %@", dateText(date), yesNo(deleted));
  KLLog(1, "Deleting programs .... %@", deleted ? "Succeeded" : "Failed");
  return deleted;
}

void KLEpgManager::p_cachePrograms(const Programs& programs) {
  if (programs.empty()) {
    systemLog("[DEBUG] NO programs to insert to db!");
    return;
  }
  const Programs distinct = distinctPrograms(programs);
  systemLog("[DEBUG] Will store %lu programs.", distinct.size());
  SQLiteStore store;
  const bool inserted = store.insertPrograms(distinct);
  systemLog("[DEBUG] Programs inserted? %@", yesNo(inserted));
  if (!inserted) KLLog(3, "Failed to insert EPG data to DB.");
}

// ---- programme records ----

std::shared_ptr<KLProgram> KLEpgManager::getProgramById(const Any& programId, ErrorPtr* error) {
  auto program = p_programFromCacheForId(programId);
  if (!program) {
    systemLog("Could not find program in cache for program id: %@", programId);
    program = fetchProgramById(programId);
    if (!program) {
      auto notFound = KLError::errorWithCode(20000);
      KLLog(3, "%@", notFound->localizedDescription());
      platform::base::setError(error, notFound);
      return nullptr;
    }
    p_cachePrograms({program});
  }
  p_applyChannelAgeRatingToProgram(program);
  return program;
}

std::shared_ptr<KLProgram> KLEpgManager::fetchProgramById(const Any& programId) {
  if (programId.isNull()) {
    KLLog(3, "Could not fetch program without id %@!", programId);
    return nullptr;
  }
  auto program = KLRestAPIManager::sharedInstance().requestProgramById(programId);
  if (!program) KLLog(3, "Failed to fetch program by id %@!", programId);
  return program;
}

std::shared_ptr<KLProgram> KLEpgManager::p_programFromCacheForId(const Any& programId) {
  if (programId.isNull()) return nullptr;
  SQLiteStore store;
  const Programs programs = p_parseProgramsFrom(rowsOr(store.queryForProgramIds({programId})));
  return programs.empty() ? nullptr : programs.front();
}

std::optional<Programs> KLEpgManager::p_programListFromCacheForIds(const std::vector<Any>& programIds) {
  SQLiteStore store;
  auto rows = store.queryForProgramIds(programIds);
  if (!rows) return std::nullopt;
  Programs programs = p_parseProgramsFrom(*rows);
  // A day the database could not take is answered as it was fetched.
  Programs held = unstoredProgramsWithIds(programIds, programs);
  if (!held.empty()) {
    programs.insert(programs.end(), held.begin(), held.end());
    std::stable_sort(programs.begin(), programs.end(),
                     [](const auto& a, const auto& b) { return a->startDate() < b->startDate(); });
  }
  return programs;
}

bool KLEpgManager::dayNotStored(Date date) {
  auto& unstored = unstoredDays();
  std::lock_guard lock(unstored.mutex);
  return unstored.days.count(SQLiteStore::dayWindow(date).from) > 0;
}

std::optional<Programs> KLEpgManager::p_programsForProgramIds(const std::vector<Any>& programIds, ErrorPtr*) {
  return p_programListFromCacheForIds(programIds);
}

std::optional<Programs> KLEpgManager::getProgramListWithIdList(const std::vector<Any>& programIds, ErrorPtr*) {
  return p_programListFromCacheForIds(programIds);
}

Programs KLEpgManager::getProgramListForChannelId(const Any& channelId, Date andDate) {
  Programs programs;
  for (const Any& programId : p_programListForChannelId(channelId, andDate, nullptr)) {
    if (auto program = getProgramById(programId, nullptr)) programs.push_back(std::move(program));
  }
  return programs;
}

Programs KLEpgManager::programListForChannelIdList(const std::vector<Any>& channelIds, Date andDate) {
  // The day's map is asked for once, not once per channel: a guide of a
  // thousand channels would otherwise ask the middleware a thousand times.
  return p_programListForChannelIdListInDay(channelIds, programListForDate(andDate, nullptr));
}

Programs KLEpgManager::p_programListForChannelIdListInDay(const std::vector<Any>& channelIds,
                                                          const std::optional<Dictionary>& map) {
  std::vector<Any> programIds;
  for (const Any& channelId : channelIds) {
    const Any* ids = map && !channelId.isNull() ? map->find(channelId.stringValue()) : nullptr;
    const Array* list = ids ? ids->getArray() : nullptr;
    if (!list) {
      systemLog("No EPG for channel with Id %@", channelId);
      continue;
    }
    for (const Any& programId : *list) programIds.push_back(programId);
  }
  ErrorPtr error;
  auto programs = getProgramListWithIdList(programIds, &error);
  if (!programs) {
    KLLog(3, "Failed to get program list. Error: %@", error ? error->localizedDescription() : std::string());
    return Programs();
  }
  return *programs;
}

std::optional<Programs> KLEpgManager::new_programListForChannelId(const Any& channelId, Date andDate, ErrorPtr*) {
  if (!channelId.isNumber()) return std::nullopt;
  SQLiteStore store;
  return p_parseProgramsFrom(rowsOr(store.queryForProgramsWithChannelIds({channelId}, andDate)));
}

Programs KLEpgManager::programListForChannelIdListRaw(const std::vector<Any>& channelIds, Date andDate) {
  SQLiteStore store;
  std::vector<Dictionary> rows = rowsOr(store.queryForProgramsWithChannelIds(channelIds, andDate));
  std::set<std::string> storedChannels;
  for (const auto& row : rows) storedChannels.insert(row["channelId"].stringValue());
  if (storedChannels.size() == channelIds.size()) return p_parseProgramsFrom(rows);
  // Widgets refreshing together (the dashboard's favourites and its
  // most-watched channels) miss the same channels at once: one fetches a
  // channel's day and stores it, the others then read it stored.
  const std::unique_lock dayLoad(dayLoadLock(andDate));
  rows = rowsOr(store.queryForProgramsWithChannelIds(channelIds, andDate));
  storedChannels.clear();
  for (const auto& row : rows) storedChannels.insert(row["channelId"].stringValue());
  Programs stored = p_parseProgramsFrom(rows);
  if (storedChannels.size() == channelIds.size()) return stored;

  Programs collected;
  auto& api = KLRestAPIManager::sharedInstance();
  for (const Any& channelId : channelIds) {
    if (storedChannels.count(channelId.stringValue())) continue;
    long status = 0;
    const Programs guide = api.requestEpgForDate(andDate, channelId, &status).value_or(Programs());
    if (!guide.empty()) {
      collected.insert(collected.end(), guide.begin(), guide.end());
    } else {
      const auto channel = KLChannelManager::getChannelById(channelId, nullptr);
      const Any name = channel && channel->name() ? Any(*channel->name()) : Any();
      systemLog("Channel: %@ (%@) has no EPG.", name, channelId);
    }
  }
  if (!collected.empty()) p_cachePrograms(collected);
  collected.insert(collected.end(), stored.begin(), stored.end());
  return collected;
}

Programs KLEpgManager::p_parseProgramsFrom(const std::vector<Dictionary>& rows) {
  Programs programs;
  programs.reserve(rows.size());
  for (const auto& row : rows) {
    ErrorPtr error;
    auto program = KLProgram::initWithDictionary(Any(fixStartEndDates(row)), &error);
    if (error || !program) {
      KLLog(3, "Could not make the program record from a stored row: %@",
            error ? error->localizedDescription() : std::string());
      continue;
    }
    programs.push_back(std::move(program));
  }
  return programs;
}

Dictionary KLEpgManager::fixStartEndDates(const Dictionary& program) {
  Dictionary fixed = program;
  for (const char* key : {"start", "end"}) {
    if (Any* value = fixed.find(key)) *value = Any(value->doubleValue() * 1000.0);
  }
  if (Any* duration = fixed.find("duration")) *duration = Any(duration->doubleValue() / 60.0);
  return fixed;
}

void KLEpgManager::p_applyChannelAgeRatingToProgram(const std::shared_ptr<KLProgram>& program) {
  if (!program) return;
  program->applyChannelAgeRatingForChannel(KLChannelManager::getChannelById(program->channelId(), nullptr));
}

std::optional<std::string> KLEpgManager::getFullProgramDescriptionById(const Any& programId) {
  auto program = getProgramById(programId, nullptr);
  if (!program) {
    KLLog(3, "Failed to get program description by programId %@", programId);
    return std::nullopt;
  }
  if (auto user = KLUserManager::sharedInstance().getCurrentUser();
      user && user->isParentalyLockedForContent(program.get())) {
    return KLLocalizationManager::sharedInstance().getLocalisationForKey("RAZIV_PARENTAL_LOCK_CHANNEL_DESCRIPTION",
                                                                         std::nullopt);
  }
  if (auto description = program->programDescription(); description && !description->empty()) return description;
  auto fetched = fetchProgramById(programId);
  if (!fetched) {
    KLLog(3, "Failed to get program description by programId %@", programId);
    return std::nullopt;
  }
  return fetched->programDescription();
}

// ---- on air, next and previous ----

std::shared_ptr<KLProgram> KLEpgManager::getCurrentProgramForChannelId(const Any& channelId) {
  const Date now = platform::base::Clock::currentDate();
  auto onAirIn = [&](Date day, bool* startedBefore) -> std::shared_ptr<KLProgram> {
    const auto programs = getProgramListWithIdList(p_programListForChannelId(channelId, day, nullptr), nullptr);
    if (!programs) return nullptr;
    for (const auto& program : *programs) {
      if (program->startDate() <= now) *startedBefore = true;
      if (program->startDate() <= now && program->endDate() > now) return program;
    }
    return nullptr;
  };
  bool startedToday = false;
  auto program = onAirIn(now, &startedToday);
  // A day's guide holds the programmes that start on it: just after
  // midnight the one on air may have begun the day before.
  if (!program && !startedToday) {
    bool startedYesterday = false;
    program = onAirIn(currentCalendar().dateByAddingDays(-1, now), &startedYesterday);
  }
  if (program) {
    p_applyChannelAgeRatingToProgram(program);
    return program;
  }
  KLLog(3, "Could not find current program for channelId %@!", channelId);
  return nullptr;
}

void KLEpgManager::currentProgramsForChannelIds(const std::vector<Any>& channelIds,
                                                ProgramsCompletion withCompletionHandler) {
  platform::dispatch::global()->async([channelIds, completion = std::move(withCompletionHandler)]() mutable {
    const Date now = platform::base::Clock::currentDate();
    completeWithCurrentPrograms(programListForChannelIdListRaw(channelIds, now), channelIds, now, std::move(completion),
                                [now](const std::vector<Any>& ids) {
                                  return programListForChannelIdListRaw(ids, currentCalendar().dateByAddingDays(-1, now));
                                });
  });
}

void KLEpgManager::currentProgramsForChannelUids(const std::vector<Any>& channelUids,
                                                 ProgramsCompletion withCompletionHandler) {
  platform::dispatch::global()->async([channelUids, completion = std::move(withCompletionHandler)]() mutable {
    ErrorPtr error;
    const auto channels = KLChannelManager::getAllChannelsWithError(&error);
    if (error) {
      KLLog(3, "Failed to get all channels from channel manager. Error: %@", error->localizedDescription());
      platform::dispatch::main()->async([completion = std::move(completion), error]() mutable {
        if (completion) completion(std::nullopt, error);
      });
      return;
    }
    std::set<std::string> uids;
    for (const Any& uid : channelUids) uids.insert(uid.stringValue());
    // No list without an error (an answer with no channels) leaves no ids.
    std::vector<Any> ids;
    if (channels) {
      for (const auto& [channelId, channel] : *channels) {
        if (channel && channel->uid() && uids.count(*channel->uid())) ids.push_back(Any(channelId));
      }
    }
    platform::dispatch::main()->async([ids = std::move(ids), completion = std::move(completion)]() mutable {
      currentProgramsForChannelIds(ids, std::move(completion));
    });
  });
}

// The programmes on air of channel records, read through the programme service.
void KLEpgManager::currentProgramsForChannels(const std::vector<std::shared_ptr<KLUserChannel>>& channels,
                                              ProgramsCompletion withCompletionHandler) {
  platform::dispatch::global()->async([channels, completion = std::move(withCompletionHandler)]() mutable {
    const Date now = platform::base::Clock::currentDate();
    std::vector<Any> channelIds;
    for (const auto& channel : channels) {
      if (channel && channel->channelInfo()) channelIds.push_back(channel->channelInfo()->id());
    }
    completeWithCurrentPrograms(KLProgramService::make()->programsForChannels(channels, now), channelIds, now,
                                std::move(completion), [now](const std::vector<Any>& ids) {
                                  return programListForChannelIdListRaw(ids, currentCalendar().dateByAddingDays(-1, now));
                                });
  });
}

std::shared_ptr<KLProgram> KLEpgManager::currentProgramFromList(const Programs& programs, Date forDate,
                                                                unsigned long direction) {
  Programs list = programs;
  if (direction != kDirectionNext) std::reverse(list.begin(), list.end());
  for (const auto& program : list) {
    if (!program) continue;
    bool qualifies;
    if (direction == kDirectionCurrent) {
      qualifies = program->isCurrent();
    } else if (direction == kDirectionNext) {
      qualifies = program->startDate() > forDate;
    } else {
      qualifies = program->startDate() < forDate;
    }
    if (qualifies) {
      p_applyChannelAgeRatingToProgram(program);
      return program;
    }
  }
  return nullptr;
}

std::shared_ptr<KLProgram> KLEpgManager::getNextProgramFrom(const std::shared_ptr<KLProgram>& program,
                                                            ErrorPtr* error) {
  if (!program) return nullptr;
  return p_programForChannelId(program->channelId(), program->startDate(), kDirectionNext, error);
}

std::shared_ptr<KLProgram> KLEpgManager::getPreviousProgramFrom(const std::shared_ptr<KLProgram>& program,
                                                                ErrorPtr* error) {
  if (!program) return nullptr;
  return p_programForChannelId(program->channelId(), program->startDate(), kDirectionPrevious, error);
}

std::shared_ptr<KLProgram> KLEpgManager::p_programForChannelId(const Any& channelId, Date withOffsetDate,
                                                               unsigned long andDirection, ErrorPtr* error) {
  const Date date = withOffsetDate;
  struct Found {
    std::shared_ptr<KLProgram> at;         // the programme starting at `date`, as stored
    std::shared_ptr<KLProgram> neighbour;  // the one before or after it
  };
  // From the stored days: this one, then the adjacent one with it.
  auto search = [&](ErrorPtr* failed) -> std::optional<Found> {
    const auto list = new_programListForChannelId(channelId, date, failed);
    if (!list) return std::nullopt;
    Found found;
    for (const auto& program : *list) {
      if (program && program->startDate() == date) found.at = program;
    }
    found.neighbour = p_programFromList(*list, date, andDirection);
    if (found.neighbour) return found;
    // The neighbour lies in the adjacent day: make sure that day is loaded
    // (and stored), then search it together with this day.
    const Date adjacent = currentCalendar().dateByAddingDays(andDirection == kDirectionNext ? 1 : -1, date);
    p_programListForChannelId(channelId, adjacent, failed);
    if (andDirection == kDirectionNext || andDirection == kDirectionPrevious) {
      Programs merged = new_programListForChannelId(channelId, adjacent, nullptr).value_or(Programs());
      merged.insert(merged.end(), list->begin(), list->end());
      found.neighbour = p_programFromList(merged, date, andDirection);
    }
    return found;
  };
  auto found = search(error);
  if (!found) {
    KLLog(3, "Failed to get program for channelId %@ and offset date %@ in direction %lu!", channelId, dateText(date),
          andDirection);
    return nullptr;
  }
  // A day only partly stored (a programme looked up by its id, one reaching
  // into it from the day before) gives a neighbour further on than the next
  // one, or one of the adjacent day: a neighbour that does not join the
  // programme has its day asked for whole, and is searched for again.
  const auto joins = [andDirection](const Found& f) {
    if (!f.at || !f.neighbour) return false;
    return andDirection == kDirectionNext ? f.neighbour->startDate() == f.at->endDate()
                                          : f.neighbour->endDate() == f.at->startDate();
  };
  if (!joins(*found)) {
    p_programListForChannelId(channelId, date, nullptr);
    if (auto again = search(nullptr)) found = again;
  }
  if (!found->neighbour) KLLog(3, "Could not find next program for channelId: %@", channelId);
  return found->neighbour;
}

std::shared_ptr<KLProgram> KLEpgManager::p_programFromList(const Programs& programs, Date forDate,
                                                           unsigned long direction) {
  Programs sorted;
  for (const auto& program : programs) {
    if (program) sorted.push_back(program);
  }
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const auto& a, const auto& b) { return a->startDate() < b->startDate(); });
  const auto at = std::find_if(sorted.begin(), sorted.end(), [forDate](const auto& p) { return p->startDate() == forDate; });
  if (at == sorted.end()) return nullptr;
  // Another programme may start at the same moment (one stored by its id,
  // as a recording names it, beside the guide's): it is no neighbour, since
  // it began with this one. The next is the first to start later.
  auto last = at;
  if (direction == kDirectionNext) {
    while (last + 1 != sorted.end() && (*(last + 1))->startDate() == forDate) ++last;
  }
  const long index = static_cast<long>((direction == kDirectionNext ? last : at) - sorted.begin()) +
                     (direction == kDirectionNext ? 1 : -1);
  if (index < 0 || index >= static_cast<long>(sorted.size())) return nullptr;
  auto neighbour = sorted[static_cast<std::size_t>(index)];
  p_applyChannelAgeRatingToProgram(neighbour);
  return neighbour;
}

namespace {
// A programme asks after its reminder through this answer.
const bool kEpgManagerAnswersRecords = [] {
  KLRecordLookups::installed().reminderByProgramId = [](const Any& programId) {
    return KLEpgManager::getReminderByProgramId(programId);
  };
  return true;
}();
}  // namespace

}  // namespace lumidor
