// The programme guide by channel and day, and the profile's reminders.
#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/base/Any.h"
#include "platform/base/Date.h"
#include "platform/base/Error.h"

namespace platform::dispatch {
class Timer;
}
namespace platform::foundation {
struct Notification;
}

namespace lumidor {

class KLProgram;
class KLUserChannel;
class Product;
class KLUserReminder;

// The guide of the app. A day's guide for every channel comes from the
// middleware and is written into the guide database (SQLiteStore); every
// question about programmes is answered from that database. Nothing of the
// guide is kept in memory between calls, so the class operations hold no
// lock; they block the calling thread (never call them on the main thread)
// while the middleware and the database work.
//
// The one instance (sharedInstance) owns the refresh timer (today's and
// tomorrow's guide every 18000 seconds) and listens for pushed messages.
class KLEpgManager {
 public:
  using Any = platform::base::Any;
  using Date = platform::base::Date;
  using Dictionary = platform::base::Dictionary;
  using ErrorPtr = platform::base::ErrorPtr;
  using Programs = std::vector<std::shared_ptr<KLProgram>>;
  using ProgramsCompletion = std::function<void(std::optional<Programs> programs, ErrorPtr error)>;

  // Directions of the neighbour searches.
  enum Direction : unsigned long { kDirectionCurrent = 0, kDirectionNext = 1, kDirectionPrevious = 2 };
  static constexpr double kRefreshInterval = 18000;

  static KLEpgManager& sharedInstance();

  // ---- Guide of a day ----
  // The guide map of a day (channel id as text → Array of programme ids in
  // the middleware's order); nothing with error 20016 when the date is no
  // guide day; an empty map with error 10000 when the middleware failed.
  static std::optional<Dictionary> programListForDate(Date date, ErrorPtr* error);
  // The guide map of a day, or nothing (logged).
  static std::optional<Dictionary> getProgramListForDate(Date date);
  // Now moved by -N..+N days of the device's calendar (N the configured
  // EPG_MAX_DAYS_OFFSET), earliest first.
  static std::vector<Date> getAvailableEPGDays();
  static bool p_isEpgDateAvailable(Date date);
  // Whether the date's day was fetched but could not be written to the
  // guide database (a full disk): its programmes are then answered from
  // memory, as fetched, until a write of the day succeeds.
  static bool dayNotStored(Date date);
  // The channel's programme ids of the day's map; empty when it has none.
  static platform::base::Array p_programListForChannelId(const Any& channelId, Date andDate, ErrorPtr* error);
  static Dictionary p_mapEpgProgramsWithChannels(const Programs& programs);
  static bool p_deleteProgramsForDate(Date date);
  static void p_cachePrograms(const Programs& programs);

  // ---- Programme records ----
  // The programme from the guide database, else from the middleware (then
  // stored), with its channel's age rating applied; nothing with error 20000.
  static std::shared_ptr<KLProgram> getProgramById(const Any& programId, ErrorPtr* error);
  static std::shared_ptr<KLProgram> fetchProgramById(const Any& programId);
  static std::shared_ptr<KLProgram> p_programFromCacheForId(const Any& programId);
  // The stored programmes among the ids, by start; nothing only when the
  // database answered nothing. The error is never written.
  static std::optional<Programs> p_programListFromCacheForIds(const std::vector<Any>& programIds);
  static std::optional<Programs> p_programsForProgramIds(const std::vector<Any>& programIds, ErrorPtr* error);
  static std::optional<Programs> getProgramListWithIdList(const std::vector<Any>& programIds, ErrorPtr* error);
  // The channel's programmes of the day, each resolved by getProgramById, in
  // guide order.
  static Programs getProgramListForChannelId(const Any& channelId, Date andDate);
  // The programmes of the channels on the day, by start across channels.
  static Programs programListForChannelIdList(const std::vector<Any>& channelIds, Date andDate);
  // The same from the day's map (programListForDate) read already.
  static Programs p_programListForChannelIdListInDay(const std::vector<Any>& channelIds,
                                                     const std::optional<Dictionary>& map);
  // The channel's stored programmes in the date's day window, by start;
  // nothing when the id is not a number. Never asks the middleware.
  static std::optional<Programs> new_programListForChannelId(const Any& channelId, Date andDate, ErrorPtr* error);
  // Stored programmes of the channels, completed from the middleware for the
  // channels with none stored (those come first).
  static Programs programListForChannelIdListRaw(const std::vector<Any>& channelIds, Date andDate);
  static Programs p_parseProgramsFrom(const std::vector<Dictionary>& rows);
  // A database row (seconds) in the middleware's units: "start" and "end"
  // times 1000, "duration" divided by 60.
  static Dictionary fixStartEndDates(const Dictionary& program);
  static void p_applyChannelAgeRatingToProgram(const std::shared_ptr<KLProgram>& program);
  // The description to show: the parental-lock text for a locked programme.
  static std::optional<std::string> getFullProgramDescriptionById(const Any& programId);

  // ---- On air, next and previous ----
  static std::shared_ptr<KLProgram> getCurrentProgramForChannelId(const Any& channelId);
  // Both work on a global queue and call the completion exactly once, on
  // the main queue.
  static void currentProgramsForChannelIds(const std::vector<Any>& channelIds, ProgramsCompletion withCompletionHandler);
  static void currentProgramsForChannelUids(const std::vector<Any>& channelUids,
                                            ProgramsCompletion withCompletionHandler);
  static std::shared_ptr<KLProgram> currentProgramFromList(const Programs& programs, Date forDate,
                                                           unsigned long direction);
  // The programme on air now of each channel record that has one, in the
  // records' order, read through the programme service; on a global queue,
  // completing once on the main queue.
  static void currentProgramsForChannels(const std::vector<std::shared_ptr<KLUserChannel>>& channels,
                                         ProgramsCompletion withCompletionHandler);
  // The programmes of the channels on the day (programListForChannelIdList),
  // those that a live product of the active or public subscriptions sells
  // (among its items) marked pay-per-view and carrying every such product.
  // The products API answers first; the guide is then read on a global
  // queue and the completion runs once on the main queue. Without products
  // nothing is marked and the programmes still come.
  static void programsForChannelIdList(const std::vector<Any>& channelIds, Date andDate,
                                       std::function<void(Programs)> completion);
  // The same for each list of channels in turn, the day's map and the live
  // products asked for once: the completion runs once per part, in their
  // order, with its index. One read of the guide goes through them all, so
  // a part answers as soon as it and those before it are read.
  // `error` is the day's: set when its guide could not be had or read (a
  // time-out, a failure, an answer that is no guide), so a screen can tell
  // a day that failed from a day without programmes.
  static void programsForChannelIdListInParts(const std::vector<std::vector<Any>>& parts, Date andDate,
                                              std::function<void(std::size_t part, Programs, ErrorPtr error)> completion);
  // Marks each programme whose id (in decimal) is an item id of a product.
  static void p_markPayPerView(const Programs& programs, const std::vector<std::shared_ptr<Product>>& products);
  static std::shared_ptr<KLProgram> getNextProgramFrom(const std::shared_ptr<KLProgram>& program, ErrorPtr* error);
  static std::shared_ptr<KLProgram> getPreviousProgramFrom(const std::shared_ptr<KLProgram>& program,
                                                           ErrorPtr* error);
  static std::shared_ptr<KLProgram> p_programForChannelId(const Any& channelId, Date withOffsetDate,
                                                          unsigned long andDirection, ErrorPtr* error);
  static std::shared_ptr<KLProgram> p_programFromList(const Programs& programs, Date forDate, unsigned long direction);

  // ---- Refresh and events ----
  // Loads today's and tomorrow's guide on a background queue (the timer's
  // callback runs on the main run loop and must not block it).
  void refreshEpg();
  void registerForEvents();
  void unregisterFromEvents();
  void onEventReceived(const platform::foundation::Notification& notification);

  // ---- Reminders and recommendations (KLEpgManager+Reminders.cpp) ----
  // The profile's reminders live in the memory cache under
  // "<region>-<user id>" and USER_REMINDERS: programme id (as text) →
  // Any::object<KLUserReminder>.

  // The reminders that have not expired, by start date ascending.
  static std::vector<std::shared_ptr<KLUserReminder>> getReminders(ErrorPtr* error);
  // The reminder of the programme from the reminders map (expired or not),
  // or nullptr.
  static std::shared_ptr<KLUserReminder> getReminderByProgramId(const Any& programId);
  // Sets a reminder at the middleware and adds it to the cached map.
  static std::shared_ptr<KLUserReminder> addReminderForProgramId(const Any& programId, const Any& andOffset,
                                                                 ErrorPtr* error);
  // True when the middleware removed it; then it leaves the cached map too.
  static bool removeReminderForProgramId(const Any& programId, ErrorPtr* error);
  // The reminders map: the fresh cached one; else the middleware's (status
  // 200, then cached); else, on 408, 500 or 503, an expired cached one with
  // its life extended by half; else empty, logged, with error 10000.
  static Dictionary p_getReminders(ErrorPtr* error);
  // The recommended programmes, or nothing.
  static std::optional<Programs> getRecommendations();
  // The recommended programme ids, by the same cache rule as the reminders
  // (TV_RECOMMENDATIONS); empty with error 10000 when nothing is usable.
  static std::optional<platform::base::Array> fetchRecommendations(ErrorPtr* error);
  // The programmes of the ids that can be had, each once, in order of first
  // appearance.
  static Programs getProgramListForIds(const std::vector<Any>& programIds);
  // Drops the cached map of the region and user of this moment, so the next
  // read fetches.
  void invalidateReminders();

  ~KLEpgManager();

 private:
  KLEpgManager();
  void startRefreshTimer();

  std::mutex timerMutex_;
  std::shared_ptr<platform::dispatch::Timer> epgRefreshTimer_;
};

}  // namespace lumidor
