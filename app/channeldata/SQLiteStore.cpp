#include "channeldata/SQLiteStore.h"
#include "pipeline/KolvaneSdk.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include "channeldata/MappedPagesVfs.h"
#include "core/NSDateMidnight.h"
#include "middleware/records/KLProgram.h"
#include "core/Console.h"
#include "platform/base/Clock.h"
#include "platform/base/FileUtil.h"
#include "platform/base/Paths.h"
#include "platform/foundation/Bundle.h"

namespace lumidor {

namespace {

using platform::base::Any;
using platform::base::Array;
using platform::base::Dictionary;
using platform::base::FileUtil;
using platform::base::Paths;

// The same schema the template is made from, for a working copy that
// cannot be copied from the template.
const char* const kGuideSchema =
#include "GuideSchema.inc"
    ;

// Two connections at once (the guide manager writing a day while the
// programme service reads) wait for each other instead of failing at once.
constexpr int kBusyTimeoutMs = 10000;

// Ids per "IN (...)" list: well under every SQLite build's variable limit.
constexpr std::size_t kIdsPerStatement = 500;

// Every connection keeps up to 32 MB of pages of its own: a day's write
// for a thousand channels touches more than the default 2 MB, which would
// spill and reread pages in the middle of the transaction. It reads pages
// through the file's kept memory map (MappedPagesVfs): a writing connection
// lives for one operation, and would otherwise read every page again (a guide
// week for a thousand channels is under a hundred megabytes).
const char* const kConnectionSettings = "PRAGMA mmap_size=1073741824; PRAGMA cache_size=-32768";

// The window of a day: every start from 00:00:00 to 23:59:59 UTC of the
// date's UTC day. The whole day, so the programmes of its first hours are
// read back and replaced with the rest (a shorter window lost them).
constexpr double kDayWindowSeconds = 86399;

const char* const kInsertColumns =
    "INSERT OR IGNORE INTO programs (id, channelId, title, subtitle, description, duration, startDate, endDate, "
    "coverUrl, barred, recordable, seriesUid, genres, ageRating) VALUES";

// Shortest decimal that reads back to the same value, always with a digit
// after the point ("1700000000.0").
std::string decimal(double value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  std::string text = ec == std::errc() ? std::string(buffer, end) : std::to_string(value);
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

std::string idText(const Any& id) { return std::to_string(id.intValue()); }

std::string joinedIds(const std::vector<Any>& ids) {
  std::string out;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i) out += ",";
    out += idText(ids[i]);
  }
  return out;
}

std::string title(const KLProgram& program) {
  std::string t = program.title();
  std::replace(t.begin(), t.end(), '"', '\'');
  return t;
}

// One programme's values in the column order of kInsertColumns.
struct ProgramValues {
  std::int64_t id;
  std::int64_t channelId;
  std::string title;
  std::string subtitle;
  std::string description;
  std::int64_t duration;
  double start;
  double end;
  std::string coverUrl;
  int barred;
  int recordable;
  std::string seriesUid;
  std::string genres;
  std::int64_t ageRating;
};

// Hands each of a programme's values to `visit` in the column order of
// kInsertColumns, as one of three kinds: a whole number, a real number or
// a text. Binding, printing, comparing and reading back a row all follow
// this one walk, so they cannot fall out of step.
template <class Visit>
void forEachColumn(const ProgramValues& v, Visit&& visit) {
  visit(v.id);
  visit(v.channelId);
  visit(std::string_view(v.title));
  visit(std::string_view(v.subtitle));
  visit(std::string_view(v.description));
  visit(v.duration);
  visit(v.start);
  visit(v.end);
  visit(std::string_view(v.coverUrl));
  visit(static_cast<std::int64_t>(v.barred));
  visit(static_cast<std::int64_t>(v.recordable));
  visit(std::string_view(v.seriesUid));
  visit(std::string_view(v.genres));
  visit(v.ageRating);
}

ProgramValues valuesOf(const KLProgram& program) {
  return ProgramValues{program.id().intValue(),
                       program.channelId().intValue(),
                       title(program),
                       program.subtitle(),
                       program.programDescription().value_or(std::string()),
                       program.duration(),
                       program.startDate().timeIntervalSince1970(),
                       program.endDate().timeIntervalSince1970(),
                       program.coverUrl(),
                       program.barred() ? 1 : 0,
                       program.isRecordable() ? 1 : 0,
                       program.seriesUid(),
                       joined(program.genres(), ","),
                       program.ageRating()};
}

void appendInteger(std::string& out, std::int64_t value) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, end);
}

void appendQuoted(std::string& out, std::string_view text) {
  out += '"';
  out += text;
  out += '"';
}

// `valuesTuple`: the printed form of one programme's values, appended in
// place (a day's printed statement is megabytes of text). Only printed:
// the statement that runs takes the values as bound parameters.
void appendValuesTuple(std::string& out, const ProgramValues& v) {
  bool first = true;
  forEachColumn(v, [&out, &first](auto value) {
    if (!first) out += ", ";
    first = false;
    using Kind = decltype(value);
    if constexpr (std::is_same_v<Kind, std::string_view>) {
      appendQuoted(out, value);
    } else if constexpr (std::is_same_v<Kind, double>) {
      out += decimal(value);
    } else {
      appendInteger(out, value);
    }
  });
}

void bindText(sqlite3_stmt* statement, int index, std::string_view text) {
  sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

void bindValues(sqlite3_stmt* statement, const ProgramValues& v) {
  int index = 1;
  forEachColumn(v, [statement, &index](auto value) {
    using Kind = decltype(value);
    if constexpr (std::is_same_v<Kind, std::string_view>) {
      bindText(statement, index, value);
    } else if constexpr (std::is_same_v<Kind, double>) {
      sqlite3_bind_double(statement, index, value);
    } else {
      sqlite3_bind_int64(statement, index, value);
    }
    ++index;
  });
}

std::string_view columnView(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  if (!text) return std::string_view();
  return std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

// The columns a row is read from, in the order RowReader reads them:
// only what a row holds, not every column of the table.
const std::string kRowColumns =
    "id, channelId, title, subtitle, description, duration, startDate, endDate, coverUrl, genres, ageRating, "
    "seriesUid, barred, recordable";
constexpr int kEndDateColumn = 7;

// The keys of a row, in the order of kRowColumns.
constexpr std::string_view kRowKeys[] = {"id",       "channelId", "title",  "subtitle",  "description",
                                         "duration", "start",     "end",    "imageUrl",  "genres",
                                         "ageRating", "seriesId", "barred", "recordable"};

// The genres of a row's text, as an array of texts.
Any genresOf(std::string_view text) {
  Array genres;
  genres.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), ',')) + 1);
  for (std::size_t from = 0;;) {
    const std::size_t comma = text.find(',', from);
    genres.emplace_back(std::string(text.substr(from, comma == std::string_view::npos ? comma : comma - from)));
    if (comma == std::string_view::npos) break;
    from = comma + 1;
  }
  return Any(std::move(genres));
}

// The rows of one question read one after another. Programmes in a row
// mostly carry the genres of the one before: those rows share the array
// read last (an array value is never changed in place, so sharing it is
// as good as a copy).
class RowReader {
 public:
  Dictionary operator()(sqlite3_stmt* statement);

 private:
  std::string lastGenresText_;
  Any lastGenres_;
};

// One row of kRowColumns, each key and value made in its place (the keys
// are distinct, so none is searched for; texts are read as views and
// copied once, into the row). Flattened: the fourteen keys and the texts
// are then made in line rather than by a call each.
__attribute__((flatten)) Dictionary RowReader::operator()(sqlite3_stmt* statement) {
  const std::string_view genresText = columnView(statement, 9);
  if (lastGenres_.isNull() || genresText != lastGenresText_) {
    lastGenres_ = genresOf(genresText);
    lastGenresText_.assign(genresText);
  }
  Dictionary row;
  row.reserve(std::size(kRowKeys));
  row.emplaceNew(kRowKeys[0], sqlite3_column_int64(statement, 0));
  row.emplaceNew(kRowKeys[1], sqlite3_column_int64(statement, 1));
  row.emplaceNew(kRowKeys[2], columnView(statement, 2));
  row.emplaceNew(kRowKeys[3], columnView(statement, 3));
  row.emplaceNew(kRowKeys[4], columnView(statement, 4));
  row.emplaceNew(kRowKeys[5], sqlite3_column_int64(statement, 5));
  row.emplaceNew(kRowKeys[6], sqlite3_column_int64(statement, 6));
  row.emplaceNew(kRowKeys[kEndDateColumn], sqlite3_column_int64(statement, kEndDateColumn));
  row.emplaceNew(kRowKeys[8], columnView(statement, 8));
  row.emplaceNew(kRowKeys[9], lastGenres_);
  row.emplaceNew(kRowKeys[10], sqlite3_column_int64(statement, 10));
  row.emplaceNew(kRowKeys[11], columnView(statement, 11));
  row.emplaceNew(kRowKeys[12], sqlite3_column_int64(statement, 12) == 1 ? 1 : 0);
  row.emplaceNew(kRowKeys[13], sqlite3_column_int64(statement, 13) == 1 ? 1 : 0);
  return row;
}

// One connection to an existing working copy; never creates the file, so a
// missing copy is a failed open rather than an empty database.
std::atomic<bool>& fullForTesting() {
  static std::atomic<bool> full{false};
  return full;
}

class Connection {
 public:
  explicit Connection(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, mappedPagesVfsName()) !=
        SQLITE_OK) {
      sqlite3_close(db_);
      db_ = nullptr;
      return;
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    // The file's map outlives the connection: a connection opened for one
    // operation starts warm instead of copying in every page it reads.
    sqlite3_exec(db_, kConnectionSettings, nullptr, nullptr, nullptr);
    if (fullForTesting().load()) {
      // The file keeps the pages it has and gets no more.
      sqlite3_stmt* count = nullptr;
      long long pages = 1;
      if (sqlite3_prepare_v2(db_, "PRAGMA page_count", -1, &count, nullptr) == SQLITE_OK && sqlite3_step(count) == SQLITE_ROW)
        pages = sqlite3_column_int64(count, 0);
      sqlite3_finalize(count);
      sqlite3_exec(db_, ("PRAGMA max_page_count=" + std::to_string(std::max(1LL, pages))).c_str(), nullptr, nullptr,
                   nullptr);
    }
  }
  ~Connection() {
    for (const auto& kept : statements_) sqlite3_finalize(kept.statement);
    sqlite3_close_v2(db_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool isOpen() const { return db_ != nullptr; }
  sqlite3* db() const { return db_; }
  std::string errorMessage() const { return db_ ? sqlite3_errmsg(db_) : "unable to open database file"; }

  bool exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

  // A statement of this text prepared on this connection earlier and not in
  // use, else a new one, kept once given back: a kept reading connection
  // asks the same questions again and again (preparing the on-air question
  // alone takes some 40 us). Null when it cannot be prepared.
  sqlite3_stmt* borrow(std::string_view sql) {
    for (auto& kept : statements_) {
      if (!kept.lent && kept.sql == sql) {
        kept.lent = true;
        return kept.statement;
      }
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
      sqlite3_finalize(statement);
      return nullptr;
    }
    if (statements_.size() >= kKeptStatements) {
      // The oldest one not in use makes room; with all in use the new one is not kept.
      const auto idle = std::find_if(statements_.begin(), statements_.end(), [](const Kept& k) { return !k.lent; });
      if (idle == statements_.end()) return statement;
      sqlite3_finalize(idle->statement);
      statements_.erase(idle);
    }
    statements_.push_back(Kept{std::string(sql), statement, true});
    return statement;
  }
  // Reset, its values cleared: an unreset statement would hold its read
  // open, and the next question would not see what others wrote since.
  void giveBack(sqlite3_stmt* statement) {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    for (auto& kept : statements_) {
      if (kept.statement == statement) {
        kept.lent = false;
        return;
      }
    }
    sqlite3_finalize(statement);
  }

 private:
  static constexpr std::size_t kKeptStatements = 16;
  struct Kept {
    std::string sql;
    sqlite3_stmt* statement;
    bool lent;
  };
  sqlite3* db_ = nullptr;
  std::vector<Kept> statements_;
};

// The reading connection of the calling thread, kept from one question to
// the next: opening a connection and reading the schema again cost more
// than the questions a zap asks (is the day stored, the programmes by id).
// Kept per thread, it is used by one thread at a time, as a connection
// opened without SQLite's own mutex must be. Between questions it holds no
// transaction, so every question starts a read of its own and sees what
// any other connection committed. It stays with the file it was opened on:
// when the path names another file (a version switch, a copy made again)
// the next question opens the new one; the kept connection holds its file
// open, so no new file can take its inode meanwhile. Writes keep opening a
// connection of their own.
std::shared_ptr<Connection> readingConnection(const std::string& path) {
  struct Kept {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    std::shared_ptr<Connection> connection;
  };
  thread_local Kept kept;
  struct stat file {};
  if (::stat(path.c_str(), &file) != 0) {
    kept = Kept{};
    return std::make_shared<Connection>(path);  // fails as any open of a missing copy
  }
  if (kept.connection && kept.path == path && kept.device == file.st_dev && kept.inode == file.st_ino &&
      sqlite3_get_autocommit(kept.connection->db())) {
    return kept.connection;
  }
  // The file is looked at before the open: one put in place between the two
  // is opened but recorded as the old one, so the next question opens again.
  auto connection = std::make_shared<Connection>(path);
  kept = connection->isOpen() ? Kept{path, file.st_dev, file.st_ino, connection} : Kept{};
  return connection;
}

class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql) {
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr) != SQLITE_OK) {
      sqlite3_finalize(statement_);
      statement_ = nullptr;
    }
  }
  // Borrowed from the connection's kept statements, given back at the end.
  Statement(Connection& connection, std::string_view sql)
      : statement_(connection.borrow(sql)), lender_(statement_ ? &connection : nullptr) {}
  ~Statement() {
    if (lender_) {
      lender_->giveBack(statement_);
    } else {
      sqlite3_finalize(statement_);
    }
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  explicit operator bool() const { return statement_ != nullptr; }
  sqlite3_stmt* get() const { return statement_; }

 private:
  sqlite3_stmt* statement_ = nullptr;
  Connection* lender_ = nullptr;
};

// The rows of one query on an open connection, after those already there;
// none when the statement cannot be prepared.
void appendRows(Connection& connection, const std::string& sql, const std::function<void(sqlite3_stmt*)>& bind,
                SQLiteStore::Rows& rows) {
  Statement statement(connection, sql);
  if (!statement) return;
  if (bind) bind(statement.get());
  RowReader read;
  while (sqlite3_step(statement.get()) == SQLITE_ROW) rows.push_back(read(statement.get()));
}

// Whether a stored row (the statement's current row, its columns in the
// order of kInsertColumns) holds exactly these values: texts byte for byte,
// numbers bit for bit as they are read back.
bool storedRowHolds(sqlite3_stmt* statement, const ProgramValues& v) {
  bool same = true;
  int column = 0;
  forEachColumn(v, [statement, &same, &column](auto value) {
    using Kind = decltype(value);
    if (same) {
      if constexpr (std::is_same_v<Kind, std::string_view>) {
        same = columnView(statement, column) == value;
      } else if constexpr (std::is_same_v<Kind, double>) {
        const double stored = sqlite3_column_double(statement, column);
        same = std::memcmp(&stored, &value, sizeof stored) == 0;
      } else {
        same = static_cast<std::int64_t>(sqlite3_column_int64(statement, column)) == value;
      }
    }
    ++column;
  });
  return same;
}

// The ids of the rows a day window holds.
using StoredRows = std::unordered_set<std::int64_t>;

// The rows the day window holds, and for each of `values` (by position)
// whether its id's row there holds the same values.
std::optional<StoredRows> storedRowsOfWindow(sqlite3* db, SQLiteStore::DayWindow window,
                                             const std::vector<ProgramValues>& values, std::vector<bool>& same) {
  Statement statement(db,
                      "SELECT id, channelId, title, subtitle, description, duration, startDate, endDate, coverUrl, "
                      "barred, recordable, seriesUid, genres, ageRating FROM programs WHERE startDate BETWEEN ? AND ?");
  if (!statement) return std::nullopt;
  // The positions of each id among the values, the last first, then each
  // earlier one through `earlier`.
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::unordered_map<std::int64_t, std::size_t> last;
  last.reserve(values.size());
  std::vector<std::size_t> earlier(values.size(), kNone);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const auto [at, fresh] = last.try_emplace(values[i].id, i);
    if (!fresh) {
      earlier[i] = at->second;
      at->second = i;
    }
  }
  sqlite3_stmt* s = statement.get();
  sqlite3_bind_double(s, 1, window.from);
  sqlite3_bind_double(s, 2, window.to);
  StoredRows rows;
  rows.reserve(values.size());
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    const std::int64_t id = sqlite3_column_int64(s, 0);
    rows.insert(id);
    if (const auto at = last.find(id); at != last.end()) {
      for (std::size_t i = at->second; i != kNone; i = earlier[i]) same[i] = storedRowHolds(s, values[i]);
    }
  }
  if (rc != SQLITE_DONE) return std::nullopt;
  return rows;
}

bool deleteRows(sqlite3* db, const StoredRows& rows) {
  if (rows.empty()) return true;
  Statement statement(db, "DELETE FROM programs WHERE id = ?");
  if (!statement) return false;
  for (const std::int64_t id : rows) {
    sqlite3_bind_int64(statement.get(), 1, id);
    if (sqlite3_step(statement.get()) != SQLITE_DONE) return false;
    sqlite3_reset(statement.get());
  }
  return true;
}

// The programmes' values in batches of `batchSize` rows, each batch a
// savepoint (a failed batch drops only its own rows) with its printed
// statement. With `window` (the rows the day window holds), a programme
// stored there with the same values (`same`, by position) is left as it
// is, one with other values replaces its row whole (as the delete of the
// window and the insert would leave it), and each of them leaves `window`:
// what stays in it is what the day no longer has.
// `ignored`, when given, gets the positions of the values an insert left
// out as another row with their id already held them; `changed`, when
// given, counts the rows written.
// Prints a failed write. A damaged working copy (a truncated file, a page
// torn by a crash) would fail every later write: it holds only what the
// middleware gives again, so it goes, and the next store makes it anew from
// the template.
void reportFailedWrite(sqlite3* db, const std::string& error, int code) {
  consolePrint("\n\n Failed to insert records. Error: " + error + " \n\n");
  if ((code & 0xff) != SQLITE_CORRUPT && (code & 0xff) != SQLITE_NOTADB) return;
  const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
  if (!file || !*file) return;
  consolePrint(std::string("The guide database is damaged; it is made anew: ") + file);
  FileUtil::removeItem(file);
}

bool insertBatches(sqlite3* db, const std::vector<ProgramValues>& values, std::size_t batchSize, bool stopAtFailure,
                   StoredRows* window, const std::vector<bool>* same, std::vector<std::size_t>* ignored = nullptr,
                   std::size_t* changed = nullptr) {
  Statement statement(db,
                      "INSERT OR IGNORE INTO programs (id, channelId, title, subtitle, description, duration, startDate, "
                      "endDate, coverUrl, barred, recordable, seriesUid, genres, ageRating) VALUES "
                      "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  std::optional<Statement> replace;
  if (window) {
    replace.emplace(db,
                    "INSERT OR REPLACE INTO programs (id, channelId, title, subtitle, description, duration, "
                    "startDate, endDate, coverUrl, barred, recordable, seriesUid, genres, ageRating) VALUES "
                    "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  }
  bool last = false;
  for (std::size_t from = 0; from < values.size(); from += batchSize) {
    std::size_t to = std::min(values.size(), from + batchSize);
    // The printed statement is a day's guide in text: made only when
    // something takes console lines.
    const bool printing = consoleEnabled();
    std::string printed;
    if (printing) printed = std::string(kInsertColumns) + " ";
    std::string error;
    int code = SQLITE_OK;
    bool ok = static_cast<bool>(statement) && (!replace || static_cast<bool>(*replace)) &&
              sqlite3_exec(db, "SAVEPOINT batch", nullptr, nullptr, nullptr) == SQLITE_OK;
    bool savepoint = ok;
    for (std::size_t i = from; i < to; ++i) {
      const ProgramValues& v = values[i];
      if (printing) {
        printed += " (";
        appendValuesTuple(printed, v);
        printed += i + 1 < to ? ")," : ")";
      }
      if (!ok) continue;
      sqlite3_stmt* step = statement.get();
      if (window) {
        if (const auto stored = window->find(v.id); stored != window->end()) {
          window->erase(stored);
          if ((*same)[i]) continue;
          step = replace->get();
        }
      }
      bindValues(step, v);
      ok = sqlite3_step(step) == SQLITE_DONE;
      if (!ok) {
        error = sqlite3_errmsg(db);
        code = sqlite3_errcode(db);
      }
      if (ok && sqlite3_changes(db) == 0) {
        if (ignored) ignored->push_back(i);
      } else if (ok && changed) {
        ++*changed;
      }
      sqlite3_reset(step);
    }
    if (printing) consolePrint(printed);
    if (!ok) {
      if (error.empty()) {
        error = sqlite3_errmsg(db);
        code = sqlite3_errcode(db);
      }
      reportFailedWrite(db, error, code);
    }
    if (savepoint) {
      if (!ok) sqlite3_exec(db, "ROLLBACK TO batch", nullptr, nullptr, nullptr);
      sqlite3_exec(db, "RELEASE batch", nullptr, nullptr, nullptr);
    }
    consolePrint(std::string("inserting programs was: ") + (ok ? "true" : "false"));
    last = ok;
    if (!ok && stopAtFailure) return false;
  }
  return last;
}

// ---- days written and untouched since ----
//
// A refresh mostly brings a day exactly as it was last written. Comparing
// it with its stored rows reads the whole day back (most of a refresh's
// cost), so the store remembers, for the days it wrote itself, a digest of
// what it wrote, and takes a day that comes again with the same digest as
// written while nothing has touched its rows since.
//
// "Nothing since" is told by the database file's change counter (bytes
// 24..27 of its header), which every committed write of any connection
// moves on by one: each replace of a day moves it by exactly one (it always
// writes the header's user version) and remembers where it left it. The
// user version it writes is a random mark of its own (bytes 60..63), so a
// new copy of the file (which may take the old one's inode and reach the
// same count) is not taken for the file it wrote. When the file shows
// another count or mark, or is another file, something else wrote and every
// remembered day is forgotten. A day replaced by the store forgets the
// remembered days whose rows it may have touched: those whose span (their
// window, their programmes' starts and those of the rows that kept any of
// them out) meets its own. A day that comes as its rows already hold it
// commits nothing, and is remembered without forgetting any other.

struct FileState {
  dev_t device = 0;
  ino_t inode = 0;
  std::uint32_t changes = 0;
  std::uint32_t mark = 0;
  bool operator==(const FileState&) const = default;
};

std::uint32_t bigEndian(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
         static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

// The change counter and mark of the connection's file, as committed, and
// the identity of the file at `path`; nothing when they cannot be read. The
// header is read through the connection's own file: closing a descriptor
// of our own on the file would drop every lock the process holds on it.
std::optional<FileState> fileStateOf(sqlite3* db, const std::string& path) {
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods) {
    return std::nullopt;
  }
  unsigned char header[64];
  struct stat info {};
  if (file->pMethods->xRead(file, header, sizeof header, 0) != SQLITE_OK || ::stat(path.c_str(), &info) != 0) {
    return std::nullopt;
  }
  return FileState{info.st_dev, info.st_ino, bigEndian(header + 24), bigEndian(header + 60)};
}

struct Digest {
  std::uint64_t a = 0x9E3779B97F4A7C15ull, b = 0xC2B2AE3D27D4EB4Full;
  bool operator==(const Digest&) const = default;
};

// Two independent 64-bit lanes over the fields a programme's row is made
// of, in order, read from the record under one lock with nothing copied
// (making the row's values copied every text of a day). The row's values
// follow from these fields (the title before its quotes are turned, each
// genre apart before they are joined), so different rows still give
// different digests; fields that differ but make the same row only cost a
// comparison with the stored rows.
void addToDigest(Digest& d, const KLProgram& program, double& start) {
  auto word = [&d](std::uint64_t w) {
    d.a = (d.a ^ w) * 0x100000001B3ull;
    d.a ^= d.a >> 29;
    d.b = (d.b + w) * 0xFF51AFD7ED558CCDull;
    d.b ^= d.b >> 32;
  };
  auto text = [&word](std::string_view value) {
    word(value.size());
    std::size_t i = 0;
    for (; i + 8 <= value.size(); i += 8) {
      std::uint64_t w;
      std::memcpy(&w, value.data() + i, 8);
      word(w);
    }
    std::uint64_t tail = 0;
    // An empty view may have no data pointer at all.
    if (i < value.size()) std::memcpy(&tail, value.data() + i, value.size() - i);
    word(tail);
  };
  auto real = [&word](double value) {
    std::uint64_t w;
    std::memcpy(&w, &value, sizeof w);
    word(w);
  };
  program.readStoredFields([&](const KLProgram::StoredFields& f) {
    start = f.startDate.timeIntervalSince1970();
    word(static_cast<std::uint64_t>(f.id.intValue()));
    word(static_cast<std::uint64_t>(f.channelId.intValue()));
    text(f.title);
    text(f.subtitle ? std::string_view(*f.subtitle) : std::string_view());
    text(f.description ? std::string_view(*f.description) : std::string_view());
    word(static_cast<std::uint64_t>(f.duration));
    real(start);
    real(f.endDate.timeIntervalSince1970());
    text(f.coverUrl);
    word(f.barred ? 1 : 0);
    word(f.isRecordable ? 1 : 0);
    text(f.seriesUid);
    word(f.genres.size());
    for (const std::string& genre : f.genres) text(genre);
    word(static_cast<std::uint64_t>(f.ageRating));
  });
}

struct WrittenDay {
  double window = 0;  // the day window's start
  // The span of starts its rows reach: its window, its programmes' starts
  // and those of the rows that kept any of them out.
  double from = 0, to = 0;
  Digest digest;
};

struct WrittenDays {
  std::mutex mutex;
  std::string path;
  std::optional<FileState> file;  // as the store's last replace left it
  std::vector<WrittenDay> days;
};

WrittenDays& writtenDays() {
  static auto* days = new WrittenDays();  // never destroyed: stores may run while the process exits
  return *days;
}

// A day's programmes are taken in parts side by side above this many: a
// thousand channels' day is some 30,000 of them, each read field by field.
constexpr std::size_t kDigestInParts = 4096;
constexpr std::size_t kMostDigestParts = 4;

// The digest of `programs` in order, and the span of their starts widened
// into `from` and `to`. A long list is digested in parts on threads of their
// own and the parts' digests are digested in order (the digest is compared
// only with the digests this process made): the same programmes give the
// same digest, whatever the machine.
Digest digestOf(const SQLiteStore::Programs& programs, double& from, double& to) {
  struct Part {
    Digest digest;
    double from, to;
  };
  auto digestPart = [&programs](std::size_t first, std::size_t last, Part& part) {
    for (std::size_t i = first; i < last; ++i) {
      double start = 0;
      addToDigest(part.digest, *programs[i], start);
      part.from = std::min(part.from, start);
      part.to = std::max(part.to, start);
    }
  };
  const std::size_t count = programs.size();
  if (count < kDigestInParts) {
    Part whole{Digest{}, from, to};
    digestPart(0, count, whole);
    from = whole.from;
    to = whole.to;
    return whole.digest;
  }
  const std::size_t parts = kMostDigestParts, share = (count + parts - 1) / parts;
  std::vector<Part> done(parts, Part{Digest{}, from, to});
  std::vector<std::future<void>> others;
  for (std::size_t part = 1; part < parts; ++part) {
    const std::size_t first = std::min(count, part * share), last = std::min(count, first + share);
    try {
      others.push_back(std::async(std::launch::async, digestPart, first, last, std::ref(done[part])));
    } catch (const std::system_error&) {
      digestPart(first, last, done[part]);  // no thread to spare: this one digests it
    }
  }
  digestPart(0, std::min(count, share), done[0]);
  for (auto& other : others) other.get();
  Digest digest;
  auto word = [&digest](std::uint64_t w) {
    digest.a = (digest.a ^ w) * 0x100000001B3ull;
    digest.a ^= digest.a >> 29;
    digest.b = (digest.b + w) * 0xFF51AFD7ED558CCDull;
    digest.b ^= digest.b >> 32;
  };
  word(count);
  for (const Part& part : done) {
    word(part.digest.a);
    word(part.digest.b);
    from = std::min(from, part.from);
    to = std::max(to, part.to);
  }
  return digest;
}

std::vector<ProgramValues> valuesOf(const SQLiteStore::Programs& programs) {
  std::vector<ProgramValues> values;
  values.reserve(programs.size());
  for (const auto& program : programs) values.push_back(valuesOf(*program));
  return values;
}

std::string placeholders(std::size_t count) {
  std::string out;
  out.reserve(count * 2);
  for (std::size_t i = 0; i < count; ++i) out += i ? ",?" : "?";
  return out;
}

void printFailedWrite(const Connection& connection) {
  reportFailedWrite(connection.db(), connection.errorMessage(),
                    connection.db() ? sqlite3_errcode(connection.db()) : SQLITE_CANTOPEN);
}

// The report of a query; `statement` makes its printed form, only when
// something takes console lines (an id list can be long).
template <class Make>
void printQueryReport(Make&& statement, std::size_t count) {
  consolePrintBuilt([&] {
    return "\n==========================\nQuery: " + statement() + "\nReturned number of records: " +
           std::to_string(count) + "\n==========================\n";
  });
}

// Makes the working copy from the compiled-in schema: made beside it and
// renamed over it, so a failure never leaves a file without the table.
bool createSchemaDatabase(const std::string& path) {
  std::string building = path + ".building";
  FileUtil::removeItem(building);
  // The user's alone, as every file of the app: made private before SQLite
  // makes it by the umask.
  if (const int fd = FileUtil::openPrivateFile(building, O_RDWR); fd >= 0) ::close(fd);
  sqlite3* db = nullptr;
  bool ok = sqlite3_open_v2(building.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK &&
            sqlite3_exec(db, kGuideSchema, nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  std::error_code ec;
  if (ok) {
    FileUtil::removeItem(path);
    ok = std::rename(building.c_str(), path.c_str()) == 0;
  }
  if (!ok) FileUtil::removeItem(building);
  return ok;
}

// A copied template that is no guide database (damaged, or not SQLite at
// all) would fail every later statement.
bool hasProgramsTable(const std::string& path) {
  Connection connection(path);
  if (!connection.isOpen()) return false;
  Statement statement(connection.db(), "SELECT id FROM programs LIMIT 1");
  return static_cast<bool>(statement);
}

}  // namespace

SQLiteStore::SQLiteStore() {
  // Stores made at once on several threads: only the first makes the
  // working copy, and none removes a copy another has just made.
  static auto* setup = new std::mutex;
  std::lock_guard lock(*setup);
  auto finalPath = computedFinalPath();
  if (!finalPath || !FileUtil::fileExists(*finalPath)) {
    consolePrint("DB not existing, let's copy template over to .DocumentDirectory");
    removeOldDatabases();
    copyTemplateDatabase();
  }
  consolePrint("Using db: " + finalPath.value_or(std::string()));
  finalPath_ = std::move(finalPath);
}

std::optional<std::string> SQLiteStore::dbPath() const {
  return platform::foundation::Bundle::main().pathForResource(dbRootName_, "sqlite3");
}

std::string SQLiteStore::dbFileName() const {
  std::string version =
      platform::foundation::Bundle::main().objectForInfoDictionaryKey("CFBundleShortVersionString").stringValue();
  std::replace(version.begin(), version.end(), '.', '-');
  return dbRootName_ + "-v-" + version;
}

std::optional<std::string> SQLiteStore::documentsPath() {
  std::string documents = Paths::documents();
  bool isDirectory = false;
  if (!FileUtil::fileExists(documents, &isDirectory) || !isDirectory) {
    consolePrint("Documents path not present");
    return std::nullopt;
  }
  return documents;
}

std::optional<std::string> SQLiteStore::dbFinalPath() const {
  // A store lives for one operation: the path found when it was made holds
  // for it (naming it again looked the folders up and stat-ed them each time).
  return finalPath_ ? finalPath_ : computedFinalPath();
}

std::optional<std::string> SQLiteStore::computedFinalPath() const {
  auto documents = documentsPath();
  if (!documents) return std::nullopt;
  return *documents + "/" + dbFileName();
}

void SQLiteStore::removeOldDatabases() const {
  auto documents = documentsPath();
  auto entries = documents ? FileUtil::listDirectory(*documents) : std::nullopt;
  if (!entries) {
    consolePrint("Failed to remove old sqlite file");
    return;
  }
  for (const auto& name : *entries) {
    if (name.find(dbRootName_) == std::string::npos) continue;
    std::string path = *documents + "/" + name;
    if (!FileUtil::removeItem(path)) {
      consolePrint("Failed to remove old sqlite file");
      return;
    }
    consolePrint("Will remove old DB at path: " + path);
  }
}

void SQLiteStore::copyTemplateDatabase() const {
  auto finalPath = dbFinalPath();
  auto templatePath = dbPath();
  bool copied = false;
  if (finalPath && templatePath) {
    if (FileUtil::copyItem(*templatePath, *finalPath)) {
      consolePrint("Successfully copied templateDB to user's documents path:");
      consolePrint(*finalPath);
      copied = hasProgramsTable(*finalPath);
    } else {
      consolePrint("Failed to copy templateDB to user's documents path");
    }
  } else {
    consolePrint("There must be problem with dbFinalPath or dbPath");
  }
  // Without a usable copy every later statement would fail (and SQLite
  // would make an empty file that is never replaced): make the table here.
  if (finalPath && !copied && !createSchemaDatabase(*finalPath)) {
    consolePrint("Failed to create the guide database at " + *finalPath);
  }
}

std::optional<std::string> SQLiteStore::workingCopyOrSay(std::string_view missingLine) const {
  auto finalPath = dbFinalPath();
  if (!finalPath) consolePrint(std::string(missingLine));
  return finalPath;
}

std::optional<SQLiteStore::Rows> SQLiteStore::runQuery(const std::string& sql,
                                                       const std::function<void(sqlite3_stmt*)>& bind) const {
  auto finalPath = workingCopyOrSay("Could not execute queryDB as db not found");
  if (!finalPath) return std::nullopt;
  Rows rows;
  const auto reading = readingConnection(*finalPath);
  Connection& connection = *reading;
  if (connection.isOpen()) appendRows(connection, sql, bind, rows);
  return rows;
}

std::optional<SQLiteStore::Rows> SQLiteStore::queryInChunks(const std::vector<Any>& ids, const std::string& before,
                                                            const std::string& after,
                                                            const std::function<void(sqlite3_stmt*, int)>& bindRest) const {
  // Each id once: the chunks must not answer a row twice.
  std::vector<std::int64_t> distinct;
  {
    std::unordered_set<std::int64_t> seen;
    for (const auto& id : ids) {
      std::int64_t value = id.intValue();
      if (seen.insert(value).second) distinct.push_back(value);
    }
  }
  auto finalPath = workingCopyOrSay("Could not execute queryDB as db not found");
  if (!finalPath) return std::nullopt;
  Rows all;
  // One connection for every chunk of the operation.
  const auto reading = readingConnection(*finalPath);
  Connection& connection = *reading;
  if (!connection.isOpen()) return all;
  std::size_t from = 0;
  do {
    std::size_t count = std::min(kIdsPerStatement, distinct.size() - from);
    std::string sql = before + "(" + placeholders(count) + ")" + after;
    appendRows(connection, sql,
               [&](sqlite3_stmt* statement) {
                 for (std::size_t i = 0; i < count; ++i) {
                   sqlite3_bind_int64(statement, static_cast<int>(i + 1), distinct[from + i]);
                 }
                 if (bindRest) bindRest(statement, static_cast<int>(count + 1));
               },
               all);
    from += count;
  } while (from < distinct.size());
  if (distinct.size() > kIdsPerStatement) {
    std::stable_sort(all.begin(), all.end(), [](const Dictionary& a, const Dictionary& b) {
      return a["start"].intValue() < b["start"].intValue();
    });
  }
  return all;
}

bool SQLiteStore::insertPrograms(const Programs& programs) {
  if (programs.empty()) return false;
  auto finalPath = workingCopyOrSay("Could not execute insert DB as DB not found");
  if (!finalPath) return false;
  Connection connection(*finalPath);
  if (!connection.isOpen()) return false;
  // One transaction for all batches (one write to the disk); each batch is a
  // savepoint, so a failed batch drops only its own rows, as a failed
  // statement would, and the batches after it still run.
  if (!connection.exec("BEGIN IMMEDIATE")) {
    printFailedWrite(connection);
    return false;
  }
  bool last = insertBatches(connection.db(), valuesOf(programs), static_cast<std::size_t>(insertingRecordsBatchSize_),
                            false, nullptr, nullptr);
  if (!connection.exec("COMMIT")) {
    printFailedWrite(connection);
    connection.exec("ROLLBACK");
    return false;
  }
  return last;
}


bool SQLiteStore::updatePrograms(const Programs& programs) {
  // The printed statement (made only when something takes console lines);
  // the updates run one bound statement per id.
  const bool printing = consoleEnabled();
  std::string descriptions;
  std::string genres;
  std::vector<std::string> ids;
  std::vector<ProgramValues> values;
  std::set<std::int64_t> seen;
  for (const auto& program : programs) {
    ProgramValues v = valuesOf(*program);
    if (printing) {
      std::string id = std::to_string(v.id);
      if (!descriptions.empty()) {
        descriptions += " ";
        genres += " ";
      }
      descriptions += "WHEN " + id + " THEN \"" + v.description + "\"";
      genres += "WHEN " + id + " THEN \"" + v.genres + "\"";
      ids.push_back(id);
    }
    // The first clause of an id is the one a CASE takes.
    if (seen.insert(v.id).second) values.push_back(std::move(v));
  }
  if (printing) {
    consolePrint("Statement: UPDATE programs SET description = CASE id " + descriptions + " END, genres = CASE id " +
                 genres + " END WHERE id IN(" + joined(ids, ",") + ")");
  }

  bool ok = false;
  if (auto finalPath = workingCopyOrSay("Could not execute insert DB as DB not found"); !finalPath) {
    // Nothing to update; the answer stays NO.
  } else if (Connection connection(*finalPath); connection.isOpen()) {
    // An empty list has no clause: the statement would not be valid.
    ok = !values.empty() && connection.exec("BEGIN IMMEDIATE");
    Statement statement(connection.db(), "UPDATE programs SET description = ?, genres = ? WHERE id = ?");
    ok = ok && static_cast<bool>(statement);
    for (std::size_t i = 0; ok && i < values.size(); ++i) {
      bindText(statement.get(), 1, values[i].description);
      bindText(statement.get(), 2, values[i].genres);
      sqlite3_bind_int64(statement.get(), 3, values[i].id);
      ok = sqlite3_step(statement.get()) == SQLITE_DONE;
      sqlite3_reset(statement.get());
    }
    ok = ok && connection.exec("COMMIT");
    if (!ok && !values.empty()) {
      printFailedWrite(connection);
      connection.exec("ROLLBACK");
    }
  }
  consolePrint(std::string("updating programs was: ") + (ok ? "true" : "false"));
  return ok;
}

SQLiteStore::DayWindow SQLiteStore::dayWindow(Date date) {
  double end = midnight(date).timeIntervalSince1970();
  return DayWindow{end - kDayWindowSeconds, end};
}

std::optional<SQLiteStore::Rows> SQLiteStore::queryForProgramsWithChannelIds(const std::vector<Any>& channelIds,
                                                                             Date date) {
  DayWindow window = dayWindow(date);
  auto rows = queryInChunks(channelIds, "SELECT " + kRowColumns + " from programs WHERE channelId IN ",
                            " AND startDate BETWEEN ? AND ? ORDER BY startDate ASC",
                            [&](sqlite3_stmt* statement, int next) {
                              sqlite3_bind_double(statement, next, window.from);
                              sqlite3_bind_double(statement, next + 1, window.to);
                            });
  printQueryReport(
      [&] {
        return "SELECT * from programs WHERE channelId IN (" + joinedIds(channelIds) + ") AND startDate BETWEEN " +
               decimal(window.from) + " AND " + decimal(window.to) + " ORDER BY startDate ASC";
      },
      rows ? rows->size() : 0);
  return rows;
}

namespace {

// Each channel once, in the order first named, as a JSON array for json_each.
std::string channelIdsAsJSON(const std::vector<Any>& channelIds) {
  std::vector<std::int64_t> ids;
  ids.reserve(channelIds.size());
  for (const auto& id : channelIds) ids.push_back(id.intValue());
  // Each id once, where it first comes; a list without repeats (the usual
  // one) is seen so without a set node for every id: a rising list (the
  // channels by number) at a glance, any other by sorting a copy.
  bool repeats = false;
  if (std::adjacent_find(ids.begin(), ids.end(), std::greater_equal<>()) != ids.end()) {
    std::vector<std::int64_t> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    repeats = std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
  }
  std::unordered_set<std::int64_t> seen;
  // Written straight into room made once: an id takes at most 20
  // characters and its comma.
  std::string wanted(ids.size() * 21 + 2, '\0');
  char* const first = wanted.data();
  char* out = first;
  *out++ = '[';
  for (const std::int64_t channelId : ids) {
    if (repeats && !seen.insert(channelId).second) continue;
    if (out != first + 1) *out++ = ',';
    out = std::to_chars(out, first + wanted.size(), channelId).ptr;
  }
  *out++ = ']';
  wanted.resize(static_cast<std::size_t>(out - first));
  return wanted;
}

}  // namespace

std::optional<SQLiteStore::Rows> SQLiteStore::queryForProgramsOnAirWithChannelIds(const std::vector<Any>& channelIds,
                                                                                  Date date) {
  static constexpr std::string_view kLatestStarted =
      "SELECT * from programs WHERE channelId = ? AND startDate <= ? ORDER BY startDate DESC LIMIT 1";
  // One statement walks the channels in the order given: for each, one seek
  // of the channel-and-start index for the latest start, then its row. One
  // statement rather than one run per channel: a statement reset between
  // channels gives back the buffers its text columns were read into.
  // The asked ids come in as a column of their own, so the row's columns
  // keep their plain names (json_each has an "id" of its own).
  static const std::string kLatestStartedEach =
      "SELECT " + kRowColumns +
      " FROM (SELECT value AS asked FROM json_each(?1)) AS wanted CROSS JOIN programs ON programs.id = (SELECT id "
      "FROM programs AS latest WHERE latest.channelId = wanted.asked AND latest.startDate <= ?2 ORDER BY "
      "latest.startDate DESC LIMIT 1) WHERE endDate > ?2";
  auto finalPath = workingCopyOrSay("Could not execute queryDB as db not found");
  if (!finalPath) return std::nullopt;
  const double at = date.timeIntervalSince1970();
  Rows rows;
  const std::string wanted = channelIdsAsJSON(channelIds);
  const auto reading = readingConnection(*finalPath);
  Connection& connection = *reading;
  if (connection.isOpen()) {
    Statement statement(connection, kLatestStartedEach);
    if (statement) {
      sqlite3_bind_text(statement.get(), 1, wanted.data(), static_cast<int>(wanted.size()), SQLITE_STATIC);
      sqlite3_bind_double(statement.get(), 2, at);
      rows.reserve(channelIds.size());
      RowReader read;
      while (sqlite3_step(statement.get()) == SQLITE_ROW) rows.push_back(read(statement.get()));
    }
  }
  printQueryReport(
      [&] {
        return std::string(kLatestStarted) + " (" + std::to_string(channelIds.size()) + " channels, at " +
               decimal(at) + ")";
      },
      rows.size());
  return rows;
}

std::optional<SQLiteStore::Rows> SQLiteStore::queryForProgramsOnAirAndNextWithChannelIds(
    const std::vector<Any>& channelIds, Date date, double ahead) {
  // The statements seek the channel-and-start index: the first from the
  // day's start to the last start that can still be on air within `ahead`
  // (reading only the end of the rows it passes); the second, per channel,
  // to the latest start before the day (just after midnight the programme
  // on air began the day before); the third straight to each end found,
  // whatever its day (late in the evening the next programme begins the day
  // after). The asked values come in as columns of their own, so the row's
  // columns keep their plain names (json_each has an "id").
  static const std::string kOnAir =
      "SELECT " + kRowColumns +
      " FROM (SELECT value AS asked FROM json_each(?1)) AS wanted CROSS JOIN programs ON programs.channelId = "
      "wanted.asked WHERE programs.startDate BETWEEN ?2 AND ?3 AND programs.endDate >= ?4 ORDER BY "
      "programs.startDate ASC";
  static const std::string kBeganTheDayBefore =
      "SELECT " + kRowColumns +
      " FROM (SELECT value AS asked FROM json_each(?1)) AS wanted CROSS JOIN programs ON programs.id = (SELECT id "
      "FROM programs AS latest WHERE latest.channelId = wanted.asked AND latest.startDate < ?2 ORDER BY "
      "latest.startDate DESC LIMIT 1) WHERE programs.endDate >= ?3";
  static const std::string kFollowing =
      "SELECT " + kRowColumns +
      " FROM (SELECT json_extract(value, '$[0]') AS channel, json_extract(value, '$[1]') AS slot FROM json_each(?1)) "
      "AS following CROSS JOIN programs ON programs.channelId = following.channel AND programs.startDate = "
      "following.slot ORDER BY programs.startDate ASC";
  auto finalPath = workingCopyOrSay("Could not execute queryDB as db not found");
  if (!finalPath) return std::nullopt;
  const DayWindow window = dayWindow(date);
  const double at = date.timeIntervalSince1970();
  // A second either side: times are whole seconds, the moment is not.
  const double lastStart = at + ahead + 1;
  const double earliestEnd = at - 1;
  const std::string wanted = channelIdsAsJSON(channelIds);
  Rows rows;
  const auto reading = readingConnection(*finalPath);
  Connection& connection = *reading;
  if (!connection.isOpen()) return rows;
  appendRows(connection, kBeganTheDayBefore,
             [&](sqlite3_stmt* statement) {
               sqlite3_bind_text(statement, 1, wanted.data(), static_cast<int>(wanted.size()), SQLITE_STATIC);
               sqlite3_bind_double(statement, 2, window.from);
               sqlite3_bind_double(statement, 3, earliestEnd);
             },
             rows);
  appendRows(connection, kOnAir,
             [&](sqlite3_stmt* statement) {
               sqlite3_bind_text(statement, 1, wanted.data(), static_cast<int>(wanted.size()), SQLITE_STATIC);
               sqlite3_bind_double(statement, 2, window.from);
               sqlite3_bind_double(statement, 3, lastStart);
               sqlite3_bind_double(statement, 4, earliestEnd);
             },
             rows);
  const std::size_t onAir = rows.size();
  if (onAir > 0) {
    std::string slots = "[";
    std::unordered_set<std::int64_t> have;
    std::set<std::pair<std::int64_t, std::int64_t>> asked;
    for (const auto& row : rows) {
      have.insert(row["id"].intValue());
      const std::pair<std::int64_t, std::int64_t> slot{row["channelId"].intValue(), row["end"].intValue()};
      if (!asked.insert(slot).second) continue;
      if (slots.size() > 1) slots += ',';
      slots += "[" + std::to_string(slot.first) + "," + std::to_string(slot.second) + "]";
    }
    slots += ']';
    Rows following;
    appendRows(connection, kFollowing,
               [&](sqlite3_stmt* statement) {
                 sqlite3_bind_text(statement, 1, slots.data(), static_cast<int>(slots.size()), SQLITE_STATIC);
               },
               following);
    for (auto& row : following) {
      if (!have.contains(row["id"].intValue())) rows.push_back(std::move(row));
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Dictionary& a, const Dictionary& b) {
      return a["start"].intValue() < b["start"].intValue();
    });
  }
  printQueryReport(
      [&] {
        return "SELECT * from programs WHERE channelId IN (" + joinedIds(channelIds) + ") AND startDate BETWEEN " +
               decimal(window.from) + " AND " + decimal(lastStart) + " AND endDate >= " + decimal(earliestEnd) +
               ", the latest of each started before and not ended, and those starting as they end, ORDER BY "
               "startDate ASC";
      },
      rows.size());
  return rows;
}

std::optional<SQLiteStore::Rows> SQLiteStore::queryForProgramIds(const std::vector<Any>& programIds) {
  auto rows =
      queryInChunks(programIds, "SELECT " + kRowColumns + " from programs WHERE id IN ", " ORDER BY startDate ASC", {});
  printQueryReport(
      [&] { return "SELECT * from programs WHERE id IN (" + joinedIds(programIds) + ") ORDER BY startDate ASC"; },
      rows ? rows->size() : 0);
  return rows;
}

bool SQLiteStore::deleteProgramsForDate(Date date) {
  DayWindow window = dayWindow(date);
  consolePrint("DELETE from programs WHERE startDate BETWEEN " + decimal(window.from) + " AND " + decimal(window.to));
  auto finalPath = workingCopyOrSay("Could not execute queryDB as db not found");
  if (!finalPath) return false;
  Connection connection(*finalPath);
  if (!connection.isOpen()) return false;
  return deleteWindow(connection.db(), window);
}

bool SQLiteStore::hasProgramsForDate(Date date) {
  auto finalPath = dbFinalPath();
  if (!finalPath) return false;
  const auto reading = readingConnection(*finalPath);
  Connection& connection = *reading;
  if (!connection.isOpen()) return false;
  Statement statement(connection, "SELECT 1 from programs WHERE startDate BETWEEN ? AND ? LIMIT 1");
  if (!statement) return false;
  const DayWindow window = dayWindow(date);
  sqlite3_bind_double(statement.get(), 1, window.from);
  sqlite3_bind_double(statement.get(), 2, window.to);
  return sqlite3_step(statement.get()) == SQLITE_ROW;
}

bool SQLiteStore::deleteWindow(sqlite3* db, DayWindow window) {
  Statement statement(db, "DELETE from programs WHERE startDate BETWEEN ? AND ?");
  if (!statement) return false;
  sqlite3_bind_double(statement.get(), 1, window.from);
  sqlite3_bind_double(statement.get(), 2, window.to);
  return sqlite3_step(statement.get()) == SQLITE_DONE;
}

namespace {

// A new random mark as the header's user version (nothing else reads it):
// a write of the file's first page in the transaction.
std::optional<std::uint32_t> markFile(sqlite3* db) {
  static std::mutex mutex;
  static std::mt19937 random{std::random_device{}()};
  std::uint32_t mark;
  {
    std::lock_guard lock(mutex);
    mark = (random() & 0x7FFFFFFFu) | 1u;
  }
  const std::string set = "PRAGMA user_version = " + std::to_string(mark);
  if (sqlite3_exec(db, set.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return std::nullopt;
  return mark;
}

}  // namespace

void SQLiteStore::setFullForTesting(bool full) { fullForTesting().store(full); }

bool SQLiteStore::replaceProgramsForDate(Date date, const Programs& programs) {
  DayWindow window = dayWindow(date);
  consolePrint("DELETE from programs WHERE startDate BETWEEN " + decimal(window.from) + " AND " + decimal(window.to));
  auto finalPath = workingCopyOrSay("Could not execute insert DB as DB not found");
  if (!finalPath) return false;
  Connection connection(*finalPath);
  if (!connection.isOpen()) return false;
  if (!connection.exec("BEGIN IMMEDIATE")) {
    printFailedWrite(connection);
    return false;
  }
  // A refresh mostly brings the day as it is stored: then, rather than
  // delete the window and write it again, each programme is compared with
  // its stored row and only what differs is written, and what the day no
  // longer has is deleted; the table ends as the delete and insert would
  // leave it. A day that mostly changed is deleted and inserted whole,
  // which costs less than replacing row by row.
  // Under the write lock taken above no other connection can commit: the
  // file's state read now holds until this transaction ends.
  const std::optional<FileState> fileAtStart = fileStateOf(connection.db(), *finalPath);
  // The digest first, one programme's values at a time: a day the store
  // knows as written needs no more.
  double spanFrom = window.from, spanTo = window.to;
  const Digest digest = digestOf(programs, spanFrom, spanTo);
  {
    WrittenDays& written = writtenDays();
    std::lock_guard lock(written.mutex);
    if (!fileAtStart || written.path != *finalPath || written.file != fileAtStart) written.days.clear();
    const bool unchanged = std::any_of(written.days.begin(), written.days.end(), [&](const WrittenDay& day) {
      return day.window == window.from && day.digest == digest;
    });
    if (unchanged) {
      // The rows are as the same write left them: writing it again would change nothing.
      connection.exec("ROLLBACK");
      return true;
    }
  }
  const std::vector<ProgramValues> values = valuesOf(programs);
  std::optional<StoredRows> stored;
  std::vector<bool> same(values.size(), false);
  if (!values.empty()) {
    stored = storedRowsOfWindow(connection.db(), window, values, same);
    const auto sameCount = static_cast<std::size_t>(std::count(same.begin(), same.end(), true));
    if (sameCount * 2 < values.size()) stored.reset();
  }
  const std::size_t batchSize = static_cast<std::size_t>(insertingRecordsBatchSize_);
  bool ok;
  std::vector<std::size_t> ignored;
  std::size_t changed = 0;
  if (stored) {
    ok = insertBatches(connection.db(), values, batchSize, true, &*stored, &same, &ignored, &changed);
    changed += stored->size();
    if (ok && !deleteRows(connection.db(), *stored)) {
      printFailedWrite(connection);
      ok = false;
    }
  } else {
    ok = deleteWindow(connection.db(), window);
    if (!ok) printFailedWrite(connection);
    changed = 1;  // the window deleted
    ok = ok && (values.empty() || insertBatches(connection.db(), values, batchSize, true, nullptr, nullptr, &ignored));
  }
  // A programme another row's id kept out is held by that row, wherever it
  // starts: the day is as this write leaves it only while that row is, so
  // its start joins the span whose writes have the day compared again.
  // Without it found, the day is compared again next time.
  bool heldRowsKnown = true;
  if (ok && !ignored.empty()) {
    Statement held(connection.db(), "SELECT startDate FROM programs WHERE id = ?");
    for (const std::size_t i : ignored) {
      if (!held) {
        heldRowsKnown = false;
        break;
      }
      sqlite3_bind_int64(held.get(), 1, values[i].id);
      if (sqlite3_step(held.get()) != SQLITE_ROW) {
        heldRowsKnown = false;
        break;
      }
      const double start = sqlite3_column_double(held.get(), 0);
      spanFrom = std::min(spanFrom, start);
      spanTo = std::max(spanTo, start);
      sqlite3_reset(held.get());
    }
  }
  if (ok && changed == 0) {
    // The day came as the rows already hold it. On a file the store itself
    // left as it is, nothing is committed: the file, and the days the store
    // knows, stay as they were. Another file (another copy's header could
    // look the same) is written below with the store's mark, so that next
    // time tells.
    bool left = false;
    {
      WrittenDays& written = writtenDays();
      std::lock_guard lock(written.mutex);
      if (fileAtStart && written.path == *finalPath && written.file == fileAtStart) {
        left = true;
        std::erase_if(written.days, [&](const WrittenDay& day) { return day.window == window.from; });
        if (heldRowsKnown) written.days.push_back(WrittenDay{window.from, spanFrom, spanTo, digest});
      }
    }
    if (left) {
      connection.exec("ROLLBACK");
      return true;
    }
  }
  // The header written, so the commit moves the change counter on by exactly one.
  std::optional<std::uint32_t> mark;
  if (ok) mark = markFile(connection.db());
  ok = ok && mark && connection.exec("COMMIT");
  if (ok) {
    WrittenDays& written = writtenDays();
    std::lock_guard lock(written.mutex);
    if (!fileAtStart || written.path != *finalPath || written.file != fileAtStart) written.days.clear();
    // Rows written change what the days their starts reach hold.
    if (changed > 0) {
      std::erase_if(written.days, [&](const WrittenDay& day) { return day.from <= spanTo && spanFrom <= day.to; });
    }
    written.path = *finalPath;
    written.file = fileAtStart;
    if (written.file) {
      ++written.file->changes;
      written.file->mark = *mark;
      if (heldRowsKnown) {
        std::erase_if(written.days, [&](const WrittenDay& day) { return day.window == window.from; });
        written.days.push_back(WrittenDay{window.from, spanFrom, spanTo, digest});
      }
    }
  }
  if (!ok) {
    connection.exec("ROLLBACK");
    consolePrint("replacing programs was: false");
  }
  return ok;
}

bool SQLiteStore::purgePrograms(double days) {
  double now = platform::base::Clock::currentDate().timeIntervalSince1970();
  double threshold = now + days * -24 * 60 * 60;
  std::string printed = "DELETE FROM programs WHERE startDate < " + decimal(threshold);
  consolePrint(printed);
  auto finalPath = workingCopyOrSay("Could not execute queryDB as db not found");
  if (!finalPath) return false;
  Connection connection(*finalPath);
  if (!connection.isOpen()) return false;
  Statement statement(connection.db(), "DELETE FROM programs WHERE startDate < ?");
  if (!statement) return false;
  sqlite3_bind_double(statement.get(), 1, threshold);
  return sqlite3_step(statement.get()) == SQLITE_DONE;
}

namespace {
// Clearing the SDK's caches purges the stored guide through this.
const bool kGuideStorePurgesForSdk = [] {
  KolvaneSdk::neighbours().purgeStoredGuide = [] { SQLiteStore().purgePrograms(3); };
  return true;
}();
}  // namespace

}  // namespace lumidor
