#include "channeldata/KLProgramService.h"

#include "model/KLChannelProtocol.h"
#include "channeldata/KLEpgManager.h"
#include "channeldata/KLUserChannel.h"
#include "channeldata/SQLiteStore.h"
#include "core/KLLogger.h"
#include "middleware/records/KLProgram.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "platform/base/Format.h"
#include "platform/base/SystemLog.h"
#include "platform/dispatch/Dispatch.h"

namespace lumidor {

using platform::base::Dictionary;
namespace dispatch = platform::dispatch;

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
    for (const Any& programId : programIds) {
      if (auto program = self->program(programId)) programs.push_back(std::move(program));
    }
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
  if (!rows) return {};
  return p_parseProgramsFrom(*rows);
}

KLProgramService::Programs KLProgramService::p_parseProgramsFrom(const Rows& rows) {
  Programs programs;
  programs.reserve(rows.size());
  for (const Dictionary& row : rows) {
    ErrorPtr error;
    auto program = KLProgram::initWithDictionary(Any(fixStartEndDates(row)), &error);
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
  Dictionary fixed = program;
  for (const char* key : {"start", "end"}) {
    if (Any* value = fixed.find(key)) *value = Any(value->doubleValue() * 1000.0);
  }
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
