// The programme guide on the device: an SQLite file per app version.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Any.h"
#include "platform/base/Date.h"

struct sqlite3;
struct sqlite3_stmt;

namespace lumidor {

class KLProgram;

// Every write opens the working copy, runs its statements and closes it
// again; questions go through a connection each thread keeps open (they see
// every committed write, and a copy put in place of the file). Callers make
// a new store for each operation. Rows come back as
// dictionaries with the keys "id", "channelId", "title", "subtitle",
// "description", "duration", "start", "end" (seconds), "imageUrl", "genres"
// (array of texts), "ageRating", "seriesId", "barred", "recordable".
class SQLiteStore {
 public:
  using Any = platform::base::Any;
  using Date = platform::base::Date;
  using Programs = std::vector<std::shared_ptr<KLProgram>>;
  using Rows = std::vector<platform::base::Dictionary>;

  // Makes sure the working copy of this app version exists.
  SQLiteStore();

  const std::string& dbRootName() const { return dbRootName_; }
  int insertingRecordsBatchSize() const { return insertingRecordsBatchSize_; }
  // The template among the app's resources, or nothing.
  std::optional<std::string> dbPath() const;
  // "kolvaneSQLite-v-" and the short version with "." turned into "-".
  std::string dbFileName() const;
  // The working copy in Documents, or nothing without a Documents folder
  // (as found when the store was made).
  std::optional<std::string> dbFinalPath() const;

  // In batches of insertingRecordsBatchSize; a stored id keeps its row. The
  // answer is that of the last batch; NO for an empty list.
  bool insertPrograms(const Programs& programs);
  // Descriptions and genres of the listed programmes only.
  bool updatePrograms(const Programs& programs);
  // The programmes of the channels starting in the date's day window, by
  // start; nothing only without a working copy path.
  std::optional<Rows> queryForProgramsWithChannelIds(const std::vector<Any>& channelIds, Date date);
  // The programme on air at `date` on each of the channels (the latest that
  // started by then, when it has not ended), in the order of the channels;
  // one index seek per channel, so all channels at once stay cheap.
  // Nothing only without a working copy path.
  std::optional<Rows> queryForProgramsOnAirWithChannelIds(const std::vector<Any>& channelIds, Date date);
  // Of the programmes of the channels starting in the date's day window,
  // those that can be on air from `date` until `ahead` seconds later, and
  // those that start as one of them ends, by start: all a channel's
  // current and next programme are picked from in that time, without
  // reading the rest of the day. Nothing only without a working copy path.
  std::optional<Rows> queryForProgramsOnAirAndNextWithChannelIds(const std::vector<Any>& channelIds, Date date,
                                                                 double ahead);
  // The programmes of those ids, by start; nothing only without a path.
  std::optional<Rows> queryForProgramIds(const std::vector<Any>& programIds);
  bool deleteProgramsForDate(Date date);
  // Whether any programme starts in the date's day window (a day is written
  // whole, so one row tells the day is there); NO also when the working
  // copy cannot be read.
  bool hasProgramsForDate(Date date);
  // Deletes the date's day window and inserts the programmes in one
  // transaction: when the insert fails the old day stays. An empty list
  // leaves the day empty and answers YES.
  bool replaceProgramsForDate(Date date, const Programs& programs);
  // Removes programmes that started more than `days` days ago; NO when the
  // delete did not run.
  bool purgePrograms(double days);

  // The seconds since 1970 of the first and last start of the date's day
  // window: 00:00:00 to 23:59:59 UTC of the date's UTC day.
  struct DayWindow {
    double from;
    double to;
  };
  static DayWindow dayWindow(Date date);

  // For tests: every write connection opened from now on may not grow the
  // file, as on a full disk (a write that needs more room fails with
  // "database or disk is full").
  static void setFullForTesting(bool full);

 private:
  // The Documents folder, or nothing (printed) when there is none.
  static std::optional<std::string> documentsPath();
  // dbFinalPath as the folders tell it now.
  std::optional<std::string> computedFinalPath() const;
  void removeOldDatabases() const;
  void copyTemplateDatabase() const;
  // dbFinalPath, printing `missingLine` when there is none.
  std::optional<std::string> workingCopyOrSay(std::string_view missingLine) const;
  std::optional<Rows> runQuery(const std::string& sql, const std::function<void(sqlite3_stmt*)>& bind) const;
  // "<before>(?,...)<after>" for every chunk of the distinct ids; the
  // parameters after the ids are bound by bindRest from the index given.
  std::optional<Rows> queryInChunks(const std::vector<Any>& ids, const std::string& before, const std::string& after,
                                    const std::function<void(sqlite3_stmt*, int)>& bindRest) const;
  static bool deleteWindow(sqlite3* db, DayWindow window);

  std::string dbRootName_ = "kolvaneSQLite";
  int insertingRecordsBatchSize_ = 500;
  std::optional<std::string> finalPath_;  // as found when the store was made
};

}  // namespace lumidor
