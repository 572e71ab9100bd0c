// How the channels presenter orders categories and channels and matches
// programmes to channels.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <unordered_map>

#include "model/KLChannelProtocol.h"
#include "livetv/ChannelsModule.h"
#include "middleware/records/KLProgram.h"
#include "pipeline/Channel.h"
#include "core/Console.h"
#include "platform/base/Clock.h"

namespace lumidor {

namespace {

// Channels are matched to programmes and to stored rows by this integer, not by object identity,
// since each fetch may deliver new objects for the same channel.
std::int64_t orderingChannelIdOf(const KLChannelProtocol& channel) { return channel.channelId().intValue(); }

// The channel's number; channels without one sort after all others.
std::int64_t orderingChannelNumberOf(const KLChannelProtocol& channel) {
  // A Channel object answers number() as an optional integer. When that is empty, or the object is
  // another implementation of the protocol, channelNumber() below decides.
  if (const auto* stored = dynamic_cast<const Channel*>(&channel)) {
    if (auto number = stored->number()) return *number;
  }
  const platform::base::Any number = channel.channelNumber();
  if (number.isNull()) return std::numeric_limits<std::int64_t>::max();
  return number.intValue();
}

struct OrderingProgramTimes {
  double start;
  double end;
};

OrderingProgramTimes orderingTimesOf(const KLProgram& program) {
  return {program.startDate().timeIntervalSince1970(), program.endDate().timeIntervalSince1970()};
}

// The id of the programme on air as a comparison key. The smallest 64-bit integer stands for no
// programme, so two rows without one compare equal, while a row that gains or loses its programme
// compares different. updateChannelsDataCache looks at these ids alone: new details under an
// unchanged id do not count as a change.
std::int64_t orderingCurrentKey(const ChannelsData& row) {
  return row.currentProgram ? row.currentProgram->id().intValue() : std::numeric_limits<std::int64_t>::min();
}
std::int64_t orderingNextKey(const ChannelsData& row) {
  return row.nextProgram ? row.nextProgram->id().intValue() : std::numeric_limits<std::int64_t>::min();
}

}  // namespace

// Two passes over the input keep the delivered order inside both groups: news, ALL, sports becomes
// ALL, news, sports. A null entry is kept and lands in the second group, so the result is as long
// as the input.
ChannelCategories ChannelsModule::orderedCategories(const ChannelCategories& categories) {
  ChannelCategories ordered;
  ordered.reserve(categories.size());
  for (const auto& category : categories) {
    if (category && category->type == CategoryType::all) ordered.push_back(category);
  }
  for (const auto& category : categories) {
    if (!category || category->type != CategoryType::all) ordered.push_back(category);
  }
  return ordered;
}

ChannelsModule::Channels ChannelsModule::orderedChannels(const ChannelCategory& category, const Channels& channels) {
  Channels ordered;
  for (const auto& channel : channels) {
    if (channel) ordered.push_back(channel);
  }
  if (category.type == CategoryType::favorites) {
    // The user's own order; without a list there is none to follow and the
    // channels stay as delivered.
    if (!category.channelIds) return ordered;
    std::unordered_map<std::int64_t, std::size_t> position;
    const auto& ids = *category.channelIds;
    // emplace keeps the first position when an id is listed twice.
    for (std::size_t i = 0; i < ids.size(); ++i) position.emplace(ids[i], i);
    auto positionOf = [&](const KLChannelProtocol& channel) {
      auto it = position.find(orderingChannelIdOf(channel));
      // An id missing from the list gets the position just past its end, so such channels follow
      // the listed ones in delivered order. With ids 30, 10 and channels 10, 20, 30 the positions
      // are 1, 2, 0 and the result is 30, 10, 20.
      return it == position.end() ? ids.size() : it->second;
    };
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&](const auto& a, const auto& b) { return positionOf(*a) < positionOf(*b); });
    return ordered;
  }
  std::vector<std::pair<std::int64_t, std::shared_ptr<KLChannelProtocol>>> keyed;
  keyed.reserve(ordered.size());
  // The number is read once per channel here instead of in each comparison of the sort. The shared
  // pointers are moved out, which leaves nulls in ordered; it must be cleared before it is filled
  // again.
  for (auto& channel : ordered) keyed.emplace_back(orderingChannelNumberOf(*channel), std::move(channel));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  ordered.clear();
  for (auto& [number, channel] : keyed) ordered.push_back(std::move(channel));
  return ordered;
}

ChannelsModule::Programs ChannelsModule::currentAndNextPrograms(const Programs& programs) {
  return currentAndNextPrograms(programs, platform::base::Clock::currentDate());
}

// Finds the programmes on air first, then looks up what follows them by channel and start time.
// With now at 1000, a programme from 900 to 1100 is on air, and the look-up for its channel at
// 1100 finds the one from 1100 to 1300. Null entries are dropped, so callers may dereference the
// result.
ChannelsModule::Programs ChannelsModule::currentAndNextPrograms(const Programs& programs, Date now) {
  const double t = now.timeIntervalSince1970();
  Programs current;
  // The first programme of each (channel, start), for the successor look-up.
  struct KeyHash {
    std::size_t operator()(const std::pair<std::int64_t, double>& key) const {
      return std::hash<std::int64_t>()(key.first) * 31 + std::hash<double>()(key.second);
    }
  };
  std::unordered_map<std::pair<std::int64_t, double>, std::shared_ptr<KLProgram>, KeyHash> byStart;
  byStart.reserve(programs.size());
  for (const auto& program : programs) {
    if (!program) continue;
    const OrderingProgramTimes times = orderingTimesOf(*program);
    byStart.emplace(std::make_pair(program->channelId().intValue(), times.start), program);
    // Both bounds are strict: a programme that starts or ends exactly at now is not on air.
    if (times.start < t && times.end > t) current.push_back(program);
  }
  Programs result = current;
  for (const auto& program : current) {
    // The start must equal the end exactly, as the times are compared as doubles. A gap or overlap
    // of one second leaves the programme without a successor.
    auto it = byStart.find({program->channelId().intValue(), orderingTimesOf(*program).end});
    if (it != byStart.end()) result.push_back(it->second);
  }
  return result;
}

// Expects the list made by currentAndNextPrograms, not a full day's schedule: the earliest
// programme of the channel is taken as the one on air and the latest as the next, without looking
// at the clock. A null channel, or one with no programme in the list, gives a row with both
// programmes empty.
ChannelsData ChannelsModule::channelData(const std::shared_ptr<KLChannelProtocol>& channel, const Programs& programs) {
  ChannelsData data{channel, nullptr, nullptr};
  if (!channel) return data;
  const std::int64_t channelId = orderingChannelIdOf(*channel);
  Programs own;
  for (const auto& program : programs) {
    if (program && program->channelId().intValue() == channelId) own.push_back(program);
  }
  if (own.empty()) return data;
  // The list holds the programmes on air of all channels before the successors, and details may
  // have replaced some records, so the order is settled by start time here.
  std::stable_sort(own.begin(), own.end(), [](const auto& a, const auto& b) {
    return a->startDate().timeIntervalSince1970() < b->startDate().timeIntervalSince1970();
  });
  data.currentProgram = own.front();
  // A programme on air without a successor is not its own next programme.
  if (own.size() > 1) data.nextProgram = own.back();
  return data;
}

// Walks the rows of all stored categories, so a channel shown in two of them can appear twice in
// the result. updateChannelsDataCache copes with that by keeping one refreshed row per channel.
ChannelsModule::Channels ChannelsModule::channelsToRefresh(const DataCache& cache, Date now) {
  Channels channels;
  const double t = now.timeIntervalSince1970();
  for (const auto& [index, rows] : cache) {
    for (const auto& row : rows) {
      if (!row.channel) continue;
      if (!row.currentProgram) {
        consolePrintBuilt([&] { return "Channel: " + row.channel->channelName().value_or("") + " has no endDate set!"; });
        // It was between programmes (or had none) when it was loaded: one
        // may have begun since.
        channels.push_back(row.channel);
        continue;
      }
      if (row.currentProgram->endDate().timeIntervalSince1970() < t) channels.push_back(row.channel);
    }
  }
  return channels;
}

// Works on a copy and returns it with the changed positions; the cache passed in stays as it was.
// One refreshed row is applied in each category that holds its channel, so a channel at row 4 of
// category 0 and row 1 of category 2 yields the pairs (4, 0) and (1, 2).
std::pair<ChannelsModule::DataCache, ChannelsModule::ChangedPairs> ChannelsModule::updateChannelsDataCache(
    const DataCache& cache, const Rows& refreshed) {
  DataCache updated = cache;
  ChangedPairs changed;
  std::unordered_map<std::int64_t, const ChannelsData*> byChannel;
  for (const auto& row : refreshed) {
    // The map points into refreshed, which must stay unchanged until the loop below is done.
    if (row.channel) byChannel.emplace(orderingChannelIdOf(*row.channel), &row);
  }
  for (const auto& [index, rows] : cache) {
    std::unordered_map<std::int64_t, long> firstRow;
    for (long p = 0; p < static_cast<long>(rows.size()); ++p) {
      if (rows[p].channel) firstRow.emplace(orderingChannelIdOf(*rows[p].channel), p);
    }
    for (const auto& row : rows) {
      if (!row.channel) continue;
      auto found = byChannel.find(orderingChannelIdOf(*row.channel));
      if (found == byChannel.end()) continue;
      const long p = firstRow[orderingChannelIdOf(*row.channel)];
      const ChannelsData& fresh = *found->second;
      const ChannelsData& stored = updated[index][static_cast<std::size_t>(p)];
      // Skipping equal rows keeps the list of pairs down to the rows whose programmes differ.
      if (orderingCurrentKey(fresh) == orderingCurrentKey(stored) && orderingNextKey(fresh) == orderingNextKey(stored)) continue;
      updated[index][static_cast<std::size_t>(p)] = fresh;
      changed.emplace_back(p, index);
    }
  }
  return {std::move(updated), std::move(changed)};
}

// The text "nil" counts as a missing description, just like an absent one.
bool ChannelsModule::needsDetails(const KLProgram& program) {
  auto description = program.programDescription();
  return !description || *description == "nil";
}

}  // namespace lumidor
