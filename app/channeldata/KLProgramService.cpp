/*
 * Answers which programmes channels have by asking the guide manager to load the day, then
 * querying the SQLite store and turning its rows into records. The load has to come before the
 * query, since the query sees just what the store holds. The forms with a completion run their
 * work on the global queue and hand the result to the main queue. A separate path fetches
 * programmes one by one from the middleware and writes them back to the store.
 */
#include "channeldata/KLProgramService.h"

#include "model/KLChannelProtocol.h"
#include "channeldata/KLEpgManager.h"
#include "channeldata/KLUserChannel.h"
#include "channeldata/SQLiteStore.h"
#include "core/KLLogger.h"
#include "core/NSDateMidnight.h"
#include "middleware/records/KLProgram.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "platform/base/Format.h"
#include "platform/base/SystemLog.h"
#include "platform/dispatch/Dispatch.h"

#include <set>

namespace lumidor {

using platform::base::Dictionary;
namespace dispatch = platform::dispatch;

// Plain new rather than make_shared, because the constructor is private and make_shared could not
// reach it.
std::shared_ptr<KLProgramService> KLProgramService::make() {
  return std::shared_ptr<KLProgramService>(new KLProgramService(nullptr));
}

std::shared_ptr<KLProgramService> KLProgramService::initWithRestApiManager(
    std::shared_ptr<KLRestAPIManager> restApiManager) {
  return std::shared_ptr<KLProgramService>(new KLProgramService(std::move(restApiManager)));
}

KLProgramService::Programs KLProgramService::programsForChannels(const Channels& channels, Date forData) {
  if (channels.empty()) return {};
  // Loads the day into the database when the middleware has a new guide;
  // the answer itself is not needed, and a failure leaves the stored day.
  (void)KLEpgManager::getProgramListForDate(forData);
  Programs programs = p_queryStoreForProgramsWithChannels(channels, forData);
  platform::base::SystemLog::write(
      platform::base::format("[DEBUG] Returning programs %lu", static_cast<unsigned long>(programs.size())));
  return programs;
}

void KLProgramService::programsForChannels(const Channels& channels, Date forData, Completion callback) {
  auto self = shared_from_this();
  // The channel list is captured by value, as the caller's vector may be gone when the block runs.
  // The captured pointer holds the service until the blocking read has returned. The block is
  // mutable so that the callback can be moved on to the main queue.
  dispatch::global()->async([self, channels, forData, callback = std::move(callback)]() mutable {
    Programs programs = self->programsForChannels(channels, forData);
    dispatch::main()->async([programs = std::move(programs), callback = std::move(callback)]() mutable {
      if (callback) callback(std::move(programs), nullptr);
    });
  });
}

KLProgramService::Programs KLProgramService::programsForChannelList(const ChannelRecords& channels, Date forData) {
  std::vector<Any> channelIds;
  channelIds.reserve(channels.size());
  for (const auto& channel : channels) {
    if (channel) channelIds.push_back(channel->channelId());
  }
  // Tested after null entries were dropped, so a list of nothing but nulls also ends here, without
  // a guide load or a query.
  if (channelIds.empty()) return {};
  (void)KLEpgManager::getProgramListForDate(forData);
  Programs programs = p_queryStoreForProgramsWithChannelIds(channelIds, forData);
  platform::base::SystemLog::write(
      platform::base::format("[DEBUG] Returning programs %lu", static_cast<unsigned long>(programs.size())));
  return programs;
}

void KLProgramService::programsForChannelList(const ChannelRecords& channels, Date forData, Completion callback) {
  auto self = shared_from_this();
  dispatch::global()->async([self, channels, forData, callback = std::move(callback)]() mutable {
    Programs programs = self->programsForChannelList(channels, forData);
    dispatch::main()->async([programs = std::move(programs), callback = std::move(callback)]() mutable {
      if (callback) callback(std::move(programs), nullptr);
    });
  });
}

namespace {

// Whether the read lacks something the days either side of `at` would hold
// when the database has not got them: a channel with nothing on air (what
// is on air just after midnight began the day before), or a programme
// read whose successor is not (late in the evening the next programme
// begins the next day). Each is loaded only when missing from the database.
std::vector<Date> adjacentDaysToLoad(const std::vector<Any>& channelIds, const SQLiteStore::Rows& rows, Date at,
                                     double ahead) {
  // Works in two passes: the first notes which channels have something on air and where programmes
  // start, the second looks for gaps. The rows may cover more than the asked time, so each test
  // below picks its own.
  const double now = at.timeIntervalSince1970();
  // The database's days are UTC days.
  const double nextDayStart = midnight(at).timeIntervalSince1970() + 1;
  std::set<std::int64_t> onAir;
  std::set<std::pair<std::int64_t, std::int64_t>> starts;
  for (const auto& row : rows) {
    const std::int64_t channel = row["channelId"].intValue();
    starts.insert({channel, row["start"].intValue()});
    // The start counts as on air and the end does not: at the very second one programme ends and
    // the next begins, it is the next one that is on air.
    if (row["start"].doubleValue() <= now && row["end"].doubleValue() > now) onAir.insert(channel);
  }
  bool nothingOnAir = false;
  // One channel without a programme on air is enough to want the day before.
  for (const auto& id : channelIds) nothingOnAir = nothingOnAir || !onAir.contains(id.intValue());
  bool noSuccessor = false;
  for (const auto& row : rows) {
    // The window is one second wider at both ends. With ahead 3600, a programme starting up to
    // 3601 seconds from now is picked, and so is one that ended a second ago.
    const bool picked = row["start"].doubleValue() <= now + ahead + 1 && row["end"].doubleValue() >= now - 1;
    if (picked && row["end"].doubleValue() >= nextDayStart) {
      // A successor is a row of the same channel whose start equals this end in whole seconds. If
      // channel 5 has a programme ending exactly at the next day's start and no row (5, that
      // second), the next day is wanted. Programmes ending earlier are not tested, as their
      // successors begin on the day already asked for.
      noSuccessor = noSuccessor || !starts.contains({row["channelId"].intValue(), row["end"].intValue()});
    }
  }
  std::vector<Date> days;
  SQLiteStore store;
  const Date yesterday = at.dateByAddingTimeInterval(-86400);
  const Date tomorrow = at.dateByAddingTimeInterval(86400);
  // The store is asked about a day only when a gap was found, since the left side of the test is
  // decided first.
  if (nothingOnAir && !store.hasProgramsForDate(yesterday)) days.push_back(yesterday);
  if (noSuccessor && !store.hasProgramsForDate(tomorrow)) days.push_back(tomorrow);
  return days;
}

}  // namespace

KLProgramService::Programs KLProgramService::programsOnAirAndNextForChannelList(const ChannelRecords& channels, Date at,
                                                                                double ahead) {
  std::vector<Any> channelIds;
  channelIds.reserve(channels.size());
  for (const auto& channel : channels) {
    if (channel) channelIds.push_back(channel->channelId());
  }
  if (channelIds.empty()) return {};
  (void)KLEpgManager::getProgramListForDate(at);
  SQLiteStore store;
  auto rows = store.queryForProgramsOnAirAndNextWithChannelIds(channelIds, at, ahead);
  // A failed query skips the look at the adjacent days and ends as an empty list below.
  if (rows) {
    const auto days = adjacentDaysToLoad(channelIds, *rows, at, ahead);
    for (const Date day : days) (void)KLEpgManager::getProgramListForDate(day);
    // The first rows were read before the adjacent days were loaded, so they are read again, but
    // only if a load was asked for.
    if (!days.empty()) rows = store.queryForProgramsOnAirAndNextWithChannelIds(channelIds, at, ahead);
  }
  Programs programs = rows ? p_parseProgramsFrom(*rows) : Programs{};
  platform::base::SystemLog::write(
      platform::base::format("[DEBUG] Returning programs %lu", static_cast<unsigned long>(programs.size())));
  return programs;
}

void KLProgramService::programsOnAirAndNextForChannelList(const ChannelRecords& channels, Date at, double ahead,
                                                          Completion callback) {
  auto self = shared_from_this();
  dispatch::global()->async([self, channels, at, ahead, callback = std::move(callback)]() mutable {
    Programs programs = self->programsOnAirAndNextForChannelList(channels, at, ahead);
    dispatch::main()->async([programs = std::move(programs), callback = std::move(callback)]() mutable {
      if (callback) callback(std::move(programs), nullptr);
    });
  });
}

void KLProgramService::programs(const std::vector<Any>& programIds, Completion completionHandler) {
  auto self = shared_from_this();
  dispatch::global()->async([self, programIds, completionHandler = std::move(completionHandler)]() mutable {
    Programs programs;
    // The requests go out one after another, which keeps the answers in the order of the ids and
    // makes the waiting time grow with their number.
    for (const Any& programId : programIds) {
      if (auto program = self->program(programId)) programs.push_back(std::move(program));
    }
    // Done before the completion is queued, so the write has been tried by the time the callback
    // runs. The list is passed by reference and is still whole when it is moved below.
    if (!programs.empty()) self->p_updatePrograms(programs);
    dispatch::main()->async([programs = std::move(programs), completionHandler = std::move(completionHandler)]() mutable {
      if (completionHandler) completionHandler(std::move(programs), nullptr);
    });
  });
}

std::shared_ptr<KLProgram> KLProgramService::program(const Any& programId) {
  return KLRestAPIManager::sharedInstance().requestProgramById(programId);
}

KLProgramService::Programs KLProgramService::p_queryStoreForProgramsWithChannels(const Channels& channels,
                                                                                Date forDate) {
  std::vector<Any> channelIds;
  channelIds.reserve(channels.size());
  for (const auto& channel : channels) {
    if (channel) channelIds.push_back(channel->id());
  }
  return p_queryStoreForProgramsWithChannelIds(channelIds, forDate);
}

KLProgramService::Programs KLProgramService::p_queryStoreForProgramsWithChannelIds(const std::vector<Any>& channelIds,
                                                                                  Date forDate) {
  SQLiteStore store;
  auto rows = store.queryForProgramsWithChannelIds(channelIds, forDate);
  // A failed query and a day without programmes look the same to the caller: both are an empty
  // list.
  if (!rows) return {};
  return p_parseProgramsFrom(*rows);
}

KLProgramService::Programs KLProgramService::p_parseProgramsFrom(const Rows& rows) {
  Programs programs;
  programs.reserve(rows.size());
  for (const Dictionary& row : rows) {
    ErrorPtr error;
    auto program = KLProgram::initWithDictionary(Any(fixStartEndDates(row)), &error);
    // Either sign of failure drops the row, and the log has a text of its own for a missing record
    // that came without an error.
    if (error || !program) {
      KLLog(3, "Could not make a program record from a database row. Error: %@",
            error ? error->localizedDescription() : std::string("no record"));
      continue;
    }
    programs.push_back(std::move(program));
  }
  return programs;
}

Dictionary KLProgramService::fixStartEndDates(const Dictionary& program) {
  // Edits a copy, so the caller's row keeps its seconds. Keys the row lacks are not added.
  Dictionary fixed = program;
  for (const char* key : {"start", "end"}) {
    // A start of 1700000000 becomes 1700000000000.
    if (Any* value = fixed.find(key)) *value = Any(value->doubleValue() * 1000.0);
  }
  // A duration of 5400 becomes 90.
  if (Any* duration = fixed.find("duration")) *duration = Any(duration->doubleValue() / 60.0);
  return fixed;
}

void KLProgramService::p_updatePrograms(const Programs& programs) {
  Programs distinct;
  distinct.reserve(programs.size());
  for (const auto& program : programs) {
    if (!program) continue;
    bool seen = false;
    for (const auto& kept : distinct) {
      // Compares with each programme already kept, so of equal ones the first stays. The work
      // grows with the square of the list, which matters if long id lists are ever passed.
      if (kept->isEqual(program.get())) {
        seen = true;
        break;
      }
    }
    if (!seen) distinct.push_back(program);
  }
  SQLiteStore store;
  const bool updated = store.updatePrograms(distinct);
  KLLog(1, "%@ to update data in DB.", updated ? "Manage" : "Failed");
}

}  // namespace lumidor
