// The simulated middleware's channels and programme guide, generated
// deterministically from a seed: the same seed gives the same channels,
// categories, mosaics, time-shift limits and the same guide for every day,
// in every process. The channel list is made once, on first use; the guide
// is made per request, one channel and one day at a time, so a simulator
// starts at once however many days are asked for later.
//
// Programme ids encode their day, channel and slot, so a programme can be
// found again by id without keeping the guide.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumidor::sim {

class ChannelCatalogue {
 public:
  static constexpr std::uint64_t kDefaultSeed = 20260417;
  static constexpr int kChannelCount = 320;
  // Programme ids keep the channel's index in three digits.
  static constexpr int kMaxChannelCount = 1000;
  static constexpr long long kFirstChannelId = 101;

  // The catalogue of the default seed, made on first use, with
  // kChannelCount channels unless setSharedChannelCount said otherwise.
  static const ChannelCatalogue& shared();
  // For a process that needs more or fewer channels (a benchmark, a test
  // that wants a small line-up): shared() answers with that many channels
  // from now on. A catalogue once answered stays for whoever holds it.
  static void setSharedChannelCount(int channelCount);
  // `channelCount` channels (1 to kMaxChannelCount); past the named
  // channels come further editions of them. The first channels of two
  // counts are the same channels with the same guide.
  explicit ChannelCatalogue(std::uint64_t seed, int channelCount = kChannelCount);
  ~ChannelCatalogue();
  ChannelCatalogue(const ChannelCatalogue&) = delete;
  ChannelCatalogue& operator=(const ChannelCatalogue&) = delete;

  // Channel records as the channel list answers them ("{server}" in
  // addresses), in channel-number order.
  const nlohmann::json& channels() const;
  std::optional<nlohmann::json> channel(long long channelId) const;
  bool hasChannel(long long channelId) const;
  // A profile's own settings for every channel; a child profile (age
  // rating above 0) has the channels rated above its age hidden.
  nlohmann::json userChannels(long long profileId, long long profileAgeRating) const;
  // The region's categories, as the categories answer (an array).
  const nlohmann::json& categories() const;
  // A profile's own version of the categories it changed or that it has
  // by default (favourites), as the user-categories answer (an array).
  nlohmann::json defaultUserCategories(long long profileId) const;
  const nlohmann::json& mosaics() const;
  // {channelId, expiration} for every channel with time-shift.
  const nlohmann::json& timeshiftLimits() const;
  // The uids of the most watched channels, most watched first.
  const nlohmann::json& topWatchedUids() const;

  // Programmes of one channel that start in [from, to) (milliseconds since
  // 1970), in start order. The last programme of a UTC day may run up to 45
  // minutes past midnight, and the next day starts where it ends; on some
  // channels (never the first five) a programme may be followed by 5 to 20
  // minutes with nothing on air.
  std::vector<nlohmann::json> programmes(long long channelId, long long fromMs, long long toMs) const;
  // Programmes of one channel on air at some time of [from, to), in start
  // order: also one that began before `from` and runs into it. A guide day
  // lists these, as a real guide lists a programme on every day it
  // overlaps.
  std::vector<nlohmann::json> programmesOnAir(long long channelId, long long fromMs, long long toMs) const;
  // The programme of an id, or nullopt.
  std::optional<nlohmann::json> programme(long long programId) const;

 private:
  struct Data;
  std::uint64_t seed_;
  Data* data_;
};

}  // namespace lumidor::sim
