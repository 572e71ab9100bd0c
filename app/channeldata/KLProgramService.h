// The programmes of channels on a day, and programme details completed from the middleware.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/base/Any.h"
#include "platform/base/Date.h"
#include "platform/base/Error.h"

namespace lumidor {

class KLChannelProtocol;
class KLProgram;
class KLRestAPIManager;
class KLUserChannel;

// Reads programmes back from the guide database after the guide manager
// has loaded the day, and completes programmes with their full details
// from the middleware, writing the new descriptions and genres back.
//
// Not a singleton: the SDK facade makes one per read of `programs`, the
// guide manager one per call. It has no mutable state: the blocking forms
// run on the caller's thread (never the main thread: they ask the
// middleware); the forms with a completion work on a global queue, keep the
// service alive meanwhile and complete exactly once on the main queue.
class KLProgramService : public std::enable_shared_from_this<KLProgramService> {
 public:
  using Any = platform::base::Any;
  using Date = platform::base::Date;
  using ErrorPtr = platform::base::ErrorPtr;
  using Programs = std::vector<std::shared_ptr<KLProgram>>;
  using Channels = std::vector<std::shared_ptr<KLUserChannel>>;
  using Rows = std::vector<platform::base::Dictionary>;
  // The error is always empty: what cannot be had is left out of the list.
  using Completion = std::function<void(Programs programs, ErrorPtr error)>;

  // A service without a request manager of its own.
  static std::shared_ptr<KLProgramService> make();
  static std::shared_ptr<KLProgramService> initWithRestApiManager(std::shared_ptr<KLRestAPIManager> restApiManager);
  KLProgramService(const KLProgramService&) = delete;
  KLProgramService& operator=(const KLProgramService&) = delete;

  // The request manager given at construction. Programme details are asked
  // through the shared request manager all the same.
  const std::shared_ptr<KLRestAPIManager>& apiMangaer() const { return apiMangaer_; }

  // The programmes of the channels starting in the date's day window, by
  // start: the day's guide is loaded first (its failure is not seen: the
  // answer is what the database holds). No channels: empty, nothing asked.
  Programs programsForChannels(const Channels& channels, Date forData);
  void programsForChannels(const Channels& channels, Date forData, Completion callback);
  // The same for any channel records (the newer road's stored channels).
  using ChannelRecords = std::vector<std::shared_ptr<KLChannelProtocol>>;
  Programs programsForChannelList(const ChannelRecords& channels, Date forData);
  void programsForChannelList(const ChannelRecords& channels, Date forData, Completion callback);
  // Of those, only the programmes that can be on air from `at` until `ahead`
  // seconds later and the ones that follow them (start as one of them
  // ends): what a list of channels' current and next programmes is picked
  // from in that time, without the rest of the day.
  Programs programsOnAirAndNextForChannelList(const ChannelRecords& channels, Date at, double ahead);
  void programsOnAirAndNextForChannelList(const ChannelRecords& channels, Date at, double ahead, Completion callback);
  // Each programme from the middleware, in the order of the ids; those that
  // came back get their descriptions and genres written to the database.
  // Ids the middleware does not answer are missing from the list.
  void programs(const std::vector<Any>& programIds, Completion completionHandler);
  // The programme from the middleware, or nullptr.
  std::shared_ptr<KLProgram> program(const Any& programId);

  Programs p_queryStoreForProgramsWithChannels(const Channels& channels, Date forDate);
  Programs p_queryStoreForProgramsWithChannelIds(const std::vector<Any>& channelIds, Date forDate);
  // Database rows, in order, as records; a row whose record cannot be made
  // is left out (logged).
  Programs p_parseProgramsFrom(const Rows& rows);
  // A database row (seconds) in the middleware's units: "start" and "end"
  // times 1000, "duration" divided by 60; other keys as they are.
  static platform::base::Dictionary fixStartEndDates(const platform::base::Dictionary& program);
  // Descriptions and genres of the programmes (each id once) into the
  // database; a failure is only logged.
  void p_updatePrograms(const Programs& programs);

 private:
  explicit KLProgramService(std::shared_ptr<KLRestAPIManager> restApiManager)
      : apiMangaer_(std::move(restApiManager)) {}

  const std::shared_ptr<KLRestAPIManager> apiMangaer_;
};

}  // namespace lumidor
