// The record database's store on SQLite: one table per entity (row id
// "Z_PK" plus one column per attribute), one link table per to-many
// relationship, the model's signature in "Z_METADATA". Values always travel
// as bound parameters; the SQL text holds only the model's identifiers.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_set>

#include "platform/base/FileUtil.h"
#include "platform/base/SystemLog.h"
#include "platform/records/PersistentStoreCoordinator.h"
#include "platform/records/RecordsError.h"
#include "platform/records/StoreBackend.h"

namespace platform::records::detail {

using base::Any;
using base::Dictionary;
using base::ErrorPtr;

namespace {

// In seconds; openOnce multiplies by 1000 for SQLite. It applies when the options carry no number
// of their own.
constexpr double kDefaultBusyTimeout = 10.0;
// Reaching this count empties the whole cache rather than evicting one statement, see prepare().
constexpr std::size_t kStatementCacheLimit = 128;
constexpr const char* kSignatureKey = "schema";

// The low byte of an extended code is its primary code: 779 & 0xff is 11, SQLITE_CORRUPT. These
// two codes are the ones that make open() move the file aside, so adding another here means giving
// up the stored records in that case too.
bool isUnreadable(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// Must stay in step with bindValue and columnValue: a Boolean is stored as 0 or 1 and a Date is
// read back as a double.
const char* columnType(AttributeType type) {
  switch (type) {
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
    case AttributeType::Boolean: return "INTEGER";
    case AttributeType::Double:
    case AttributeType::Date: return "REAL";
    case AttributeType::String: return "TEXT";
    case AttributeType::Binary: return "BLOB";
  }
  return "BLOB";
}

// The name contains a dot, so it works only quoted; bare, SQLite would take the part before the
// dot for a schema name.
std::string linkTable(const EntityDescription& owner, std::size_t relationship) {
  return quoteIdentifier("Z_" + owner.name() + "." + owner.relationships()[relationship].name);
}

// The name spells out everything that defines the index: a unique one on b and c of entity A is
// "Z_IDX.A.b.c.U". A changed definition therefore gets a new name, and createOrMigrate finds the
// old one stale and drops it. The prefix must match the one it searches for.
std::string indexName(const EntityDescription& entity, const IndexDescription& index) {
  std::string name = "Z_IDX." + entity.name();
  for (const auto& a : index.attributes) name += "." + a;
  if (index.unique) name += ".U";
  return name;
}

// `lifetime` SQLITE_STATIC when the value outlives the statement's step.
void bindValue(sqlite3_stmt* stmt, int index, const Any& value, sqlite3_destructor_type lifetime = SQLITE_TRANSIENT) {
  switch (value.kind()) {
    case Any::Kind::Bool: sqlite3_bind_int64(stmt, index, *value.getBool() ? 1 : 0); break;
    case Any::Kind::Int: sqlite3_bind_int64(stmt, index, *value.getInt()); break;
    case Any::Kind::Double: sqlite3_bind_double(stmt, index, *value.getDouble()); break;
    case Any::Kind::String: {
      const auto& s = *value.getString();
      // The length is passed, so a text with a NUL character inside is stored whole.
      sqlite3_bind_text64(stmt, index, s.data(), s.size(), lifetime, SQLITE_UTF8);
      break;
    }
    case Any::Kind::Data: {
      const auto& d = *value.getData();
      // An empty blob bound from a null pointer would read back as NULL.
      if (d.empty()) {
        sqlite3_bind_zeroblob(stmt, index, 0);
      } else {
        sqlite3_bind_blob64(stmt, index, d.data(), d.size(), lifetime);
      }
      break;
    }
    // Null ends here, and so do kinds that no column type holds, such as arrays.
    default: sqlite3_bind_null(stmt, index); break;
  }
}

Any columnValue(sqlite3_stmt* stmt, int column, AttributeType type) {
  // Checked first because SQLite's integer and double readers return 0 for NULL, which would turn
  // an absent attribute into a real zero.
  if (sqlite3_column_type(stmt, column) == SQLITE_NULL) return Any();
  switch (type) {
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64: return Any(static_cast<std::int64_t>(sqlite3_column_int64(stmt, column)));
    case AttributeType::Boolean: return Any(sqlite3_column_int64(stmt, column) != 0);
    case AttributeType::Double:
    case AttributeType::Date: return Any(sqlite3_column_double(stmt, column));
    case AttributeType::String: {
      // The text has to be fetched before its byte count: asking for it may convert the stored
      // value, and the count then refers to the converted text.
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
      int n = sqlite3_column_bytes(stmt, column);
      return Any(std::string(text ? text : "", text ? static_cast<std::size_t>(n) : 0));
    }
    case AttributeType::Binary: {
      // SQLite returns a null pointer for an empty blob. The null range then makes an empty Data,
      // which stays distinct from the Null returned above.
      const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, column));
      int n = sqlite3_column_bytes(stmt, column);
      return Any(Any::Data(bytes, bytes ? bytes + n : bytes));
    }
  }
  return Any();
}

// The SQLite failure is kept twice: as the underlying error, which open() reads to explain why a
// file was moved, and in the description, for example "... (SQLite error 5: database is locked)".
ErrorPtr sqliteError(long code, int rc, const std::string& message, const std::string& what) {
  auto underlying = base::Error::make(kSQLiteErrorDomain, rc, message);
  Dictionary info{{base::kUnderlyingErrorKey, Any::object(underlying)}};
  return makeRecordsError(code, what + " (SQLite error " + std::to_string(rc) + ": " + message + ")", info);
}

bool exists(const std::string& path) { return base::FileUtil::fileExists(path); }

class SQLiteStore;

// The change counters of one database: per entity, the saves that changed
// its rows. Every connection of this process to one file shares them, so a
// save through one coordinator moves what the others read.
class FileChanges {
 public:
  std::shared_ptr<std::atomic<std::uint64_t>> counter(const std::string& entityName) {
    std::lock_guard lock(mutex_);
    // Made at 0 on first request; later requests get the same object, so a holder sees further
    // changes without coming back here.
    auto& counter = byEntity_[entityName];
    if (!counter) counter = std::make_shared<std::atomic<std::uint64_t>>(0);
    return counter;
  }
  // A file moved aside and made again: every entity changed.
  void changedAll() {
    std::lock_guard lock(mutex_);
    // Covers the entities whose counter was asked for so far; nobody holds a count for the others.
    for (auto& [name, counter] : byEntity_) counter->fetch_add(1, std::memory_order_release);
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<std::atomic<std::uint64_t>>> byEntity_;
};

// The counters of a file, by its canonical path; an in-memory store has its own.
std::shared_ptr<FileChanges> changesOfFile(const std::string& path) {
  // Separate in-memory stores are separate databases, so they must not share counters.
  if (path.empty()) return std::make_shared<FileChanges>();
  static std::mutex mutex;
  // Never destroyed: a store may be saved to by a worker while the process exits.
  static auto* files = new std::map<std::string, std::shared_ptr<FileChanges>>();
  std::error_code ec;
  auto canonical = std::filesystem::weakly_canonical(path, ec);
  // Two spellings of one path, say through a symbolic link, should meet in one entry. If the path
  // cannot be resolved, the spelling as given serves as the key.
  const std::string key = ec ? path : canonical.string();
  std::lock_guard lock(mutex);
  auto& changes = (*files)[key];
  if (!changes) changes = std::make_shared<FileChanges>();
  return changes;
}

// A prepared statement borrowed from the store's cache: reset and cleared
// when the borrower is done, so the next user finds it fresh.
class Statement {
 public:
  explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
  // Resetting also ends the read a half-stepped SELECT holds open, and clearing the bindings drops
  // pointers to values bound without a copy.
  ~Statement() {
    if (stmt_) {
      sqlite3_reset(stmt_);
      sqlite3_clear_bindings(stmt_);
    }
  }
  // A copy would reset the statement a second time, possibly while the next borrower is stepping
  // it.
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  // A failed prepare() gives a null statement, so borrowers test this before binding or stepping.
  explicit operator bool() const { return stmt_ != nullptr; }
  sqlite3_stmt* get() const { return stmt_; }
  void bind(int index, const Any& v) { bindValue(stmt_, index, v); }
  void bind(int index, std::int64_t v) { sqlite3_bind_int64(stmt_, index, v); }

 private:
  sqlite3_stmt* stmt_;
};

// One SQLite connection to one file, or to a private in-memory database when the path is empty.
// The connection is opened without SQLite's own locking, so mutex_ has to be held around every use
// of it. A write transaction takes over that lock and keeps the store alive through
// shared_from_this, which is why the store must be owned by a shared_ptr.
class SQLiteStore final : public StoreBackend, public std::enable_shared_from_this<SQLiteStore> {
 public:
  // changes_ is built from the member path_, not from the argument, which has been moved from by
  // then. This needs path_ to stay declared before changes_.
  SQLiteStore(std::shared_ptr<const ManagedObjectModel> model, std::string path)
      : model_(std::move(model)), path_(std::move(path)), changes_(changesOfFile(path_)) {}
  ~SQLiteStore() override { close(); }

  bool open(const Dictionary& options, ErrorPtr* error);

  std::optional<std::vector<StoredRow>> fetch(const EntityDescription& entity, const CompiledPredicate* predicate,
                                              const std::vector<SortKey>& sort, std::size_t limit,
                                              ErrorPtr* error) override;
  std::optional<std::vector<StoredRow>> fetchAttributes(const EntityDescription& entity,
                                                        const CompiledPredicate* predicate, std::size_t limit,
                                                        const std::vector<std::size_t>& attributes,
                                                        ErrorPtr* error) override;
  std::optional<std::vector<StoredRow>> fetchByPK(const EntityDescription& entity, std::int64_t pk,
                                                  ErrorPtr* error) override;
  std::optional<std::vector<std::pair<std::int64_t, StoredRow>>> fetchMembersOfOwners(
      const EntityDescription& owner, std::size_t relationship, const std::vector<std::int64_t>& ownerPks,
      ErrorPtr* error) override;
  std::optional<std::vector<StoredRow>> fetchMembers(const EntityDescription& owner, std::size_t relationship,
                                                     std::int64_t ownerPk, ErrorPtr* error) override;
  std::unique_ptr<WriteTransaction> beginWrite(ErrorPtr* error) override;
  // Does not take mutex_: the counters have their own lock, so they can be had while a transaction
  // holds the store.
  std::shared_ptr<const std::atomic<std::uint64_t>> changeCounter(const std::string& entityName) override {
    return changes_->counter(entityName);
  }
  FileChanges& changes() { return *changes_; }

  // With mutex_ held.
  sqlite3_stmt* prepare(const std::string& sql, int* rc);
  // `sql` (a SELECT up to its FROM) with the WHERE of `predicate`, then
  // `orderBy` and a LIMIT when `limit` is set, prepared with every value
  // bound; null, with *rc set, when it cannot be prepared.
  sqlite3_stmt* prepareSelect(std::string sql, const EntityDescription& entity, const CompiledPredicate* predicate,
                              const std::string& orderBy, std::size_t limit, int* rc);
  // Runs SQL without results or parameters, outside the statement cache. The extended code is read
  // at once, before another call on the connection can replace it.
  int exec(const std::string& sql) {
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    return rc == SQLITE_OK ? rc : sqlite3_extended_errcode(db_);
  }
  std::string message() const { return db_ ? sqlite3_errmsg(db_) : "no database"; }
  // The text is the connection's latest message, so it fits rc only until another call is made on
  // db_. Without a connection it falls back to SQLite's general text for the code.
  ErrorPtr error(long code, int rc, const std::string& what) const {
    return sqliteError(code, rc, db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc), what);
  }
  // Steps a statement through its rows into StoredRows (column 0 the row).
  // With `lastColumn`, the integer of the column after the attributes too.
  int readRows(sqlite3_stmt* stmt, const EntityDescription& entity, std::vector<StoredRow>& out,
               std::vector<std::int64_t>* lastColumn = nullptr);
  sqlite3* db() const { return db_; }
  std::mutex& mutex() { return mutex_; }

 private:
  bool openOnce(const Dictionary& options, int* rc, ErrorPtr* error);
  bool ensureSchema(const Dictionary& options, int* rc, ErrorPtr* error);
  std::optional<std::string> storedSignature(int* rc);
  bool createOrMigrate(int* rc, ErrorPtr* error);
  bool moveAside(const std::string& reason, ErrorPtr* error);
  // Takes mutex_ itself, so it must not be called with the lock held.
  void close();

  const std::shared_ptr<const ManagedObjectModel> model_;
  const std::string path_;
  const std::shared_ptr<FileChanges> changes_;
  std::mutex mutex_;  // guards the connection and the statement cache
  sqlite3* db_ = nullptr;
  std::map<std::string, sqlite3_stmt*> statements_;
  // Per entity, "SELECT <key and every attribute> FROM <table>": the model
  // never changes, and quoting the names again for every fetch cost a lookup
  // by URL digest a tenth of its time. Guarded by mutex_.
  std::map<std::string, std::string, std::less<>> selects_;

  // Needs mutex_, as it may add to selects_. The column order is a contract with readRows: the key
  // is column 0 and attribute i is column i + 1. References into the map stay valid when later
  // entries are added.
  const std::string& selectFrom(const EntityDescription& entity) {
    auto it = selects_.find(entity.name());
    if (it == selects_.end()) {
      std::string sql = "SELECT \"Z_PK\"";
      for (const auto& a : entity.attributes()) sql += ", " + quoteIdentifier(a.name);
      sql += " FROM " + quoteIdentifier(entity.name());
      it = selects_.emplace(entity.name(), std::move(sql)).first;
    }
    return it->second;
  }
};

sqlite3_stmt* SQLiteStore::prepare(const std::string& sql, int* rc) {
  // A cached statement is handed out as it is and relies on the previous Statement having reset
  // it. Two borrowers of the same text at once would share one cursor and one set of bindings.
  if (auto it = statements_.find(sql); it != statements_.end()) return it->second;
  // Emptying the cache finalizes every statement in it, including one that is still borrowed. So a
  // borrower must let its Statement go before anything else is prepared; the inner scopes in the
  // schema code serve that purpose.
  if (statements_.size() >= kStatementCacheLimit) {
    for (auto& [text, stmt] : statements_) sqlite3_finalize(stmt);
    statements_.clear();
  }
  sqlite3_stmt* stmt = nullptr;
  int r = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (r != SQLITE_OK) {
    // Read before the finalize below, and written only on failure: a caller's *rc keeps its
    // earlier value when the statement is found or made.
    if (rc) *rc = sqlite3_extended_errcode(db_);
    sqlite3_finalize(stmt);
    return nullptr;
  }
  statements_.emplace(sql, stmt);
  return stmt;
}

// Expects the column order that selectFrom writes. On failure the rows read so far stay in out,
// and the callers discard them.
int SQLiteStore::readRows(sqlite3_stmt* stmt, const EntityDescription& entity, std::vector<StoredRow>& out,
                          std::vector<std::int64_t>* lastColumn) {
  const auto& attributes = entity.attributes();
  while (true) {
    int rc = sqlite3_step(stmt);
    // The normal end is reported as SQLITE_OK, so callers need a single comparison.
    if (rc == SQLITE_DONE) return SQLITE_OK;
    if (rc != SQLITE_ROW) return sqlite3_extended_errcode(db_);
    // With three attributes the key is column 0, the attributes are columns 1 to 3, and the extra
    // integer is column 4.
    if (lastColumn) lastColumn->push_back(sqlite3_column_int64(stmt, static_cast<int>(attributes.size() + 1)));
    StoredRow row;
    row.pk = sqlite3_column_int64(stmt, 0);
    row.values.reserve(attributes.size());
    for (std::size_t i = 0; i < attributes.size(); ++i) {
      row.values.push_back(columnValue(stmt, static_cast<int>(i + 1), attributes[i].type));
    }
    out.push_back(std::move(row));
  }
}

void SQLiteStore::close() {
  std::lock_guard lock(mutex_);
  // Statements go before the connection: sqlite3_close_v2 would otherwise keep it alive until the
  // last of them is finalized. selects_ may stay, since it depends on the model alone.
  for (auto& [text, stmt] : statements_) sqlite3_finalize(stmt);
  statements_.clear();
  if (db_) sqlite3_close_v2(db_);
  // Makes a second close() harmless, and lets beginWrite recognise a store that is not open.
  db_ = nullptr;
}

// There are three outcomes: a signature; nullopt with *rc at SQLITE_OK, when there is no metadata
// table or no such row; and nullopt with an error code. Callers must look at *rc before they treat
// nullopt as a new store.
std::optional<std::string> SQLiteStore::storedSignature(int* rc) {
  *rc = SQLITE_OK;
  {
    // Asks for the table first, because preparing a SELECT on a missing table fails with a general
    // error that could not be told from a real fault.
    Statement q(prepare("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'Z_METADATA'", rc));
    if (!q) return std::nullopt;
    int r = sqlite3_step(q.get());
    if (r != SQLITE_ROW) {
      *rc = sqlite3_extended_errcode(db_);
      return std::nullopt;
    }
    if (sqlite3_column_int64(q.get(), 0) == 0) return std::nullopt;
  }
  Statement q(prepare("SELECT \"Z_VALUE\" FROM \"Z_METADATA\" WHERE \"Z_KEY\" = ?", rc));
  if (!q) return std::nullopt;
  q.bind(1, Any(kSignatureKey));
  int r = sqlite3_step(q.get());
  if (r == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 0));
    return std::string(text ? text : "");
  }
  if (r != SQLITE_DONE) *rc = sqlite3_extended_errcode(db_);
  return std::nullopt;
}

// Brings the tables, links and indexes in line with the model, step by step, with no transaction
// of its own: ensureSchema wraps it in one and rolls everything back on failure. It only adds
// tables and columns. Those the model no longer names stay in the file, and an existing column
// keeps its type.
bool SQLiteStore::createOrMigrate(int* rc, ErrorPtr* error) {
  auto fail = [&](int r, const std::string& what) {
    *rc = r;
    // The error is built here, straight after the failing call, while the connection still holds
    // the matching message.
    base::setError(error, this->error(kPersistentStoreIncompatibleSchemaError, r, what));
    return false;
  };
  int r = exec("CREATE TABLE IF NOT EXISTS \"Z_METADATA\" (\"Z_KEY\" TEXT PRIMARY KEY, \"Z_VALUE\" TEXT)");
  if (r != SQLITE_OK) return fail(r, "Cannot create the store's metadata");
  for (const auto& entity : model_->entities()) {
    std::string table = quoteIdentifier(entity.name());
    std::set<std::string> columns;
    {
      Statement info(prepare("PRAGMA table_info(" + table + ")", &r));
      if (!info) return fail(r, "Cannot read the table of " + entity.name());
      while ((r = sqlite3_step(info.get())) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 1));
        if (name) columns.insert(name);
      }
      if (r != SQLITE_DONE) return fail(sqlite3_extended_errcode(db_), "Cannot read the table of " + entity.name());
    }
    if (columns.empty()) {
      // AUTOINCREMENT keeps the keys of deleted rows from being used again, so new keys are larger
      // than any before. The write transaction's firstInserted_ depends on that.
      std::string sql = "CREATE TABLE " + table + " (\"Z_PK\" INTEGER PRIMARY KEY AUTOINCREMENT";
      for (const auto& a : entity.attributes()) sql += ", " + quoteIdentifier(a.name) + " " + columnType(a.type);
      sql += ")";
      if ((r = exec(sql)) != SQLITE_OK) return fail(r, "Cannot create the table of " + entity.name());
    } else {
      for (const auto& a : entity.attributes()) {
        if (columns.count(a.name)) continue;
        std::string col = quoteIdentifier(a.name);
        if ((r = exec("ALTER TABLE " + table + " ADD COLUMN " + col + " " + columnType(a.type))) != SQLITE_OK)
          return fail(r, "Cannot add " + entity.name() + "." + a.name);
        // Without a default the new column simply stays NULL in old rows, which reads back as an
        // absent attribute.
        if (!a.defaultValue.isNull()) {
          // Rows stored before the attribute existed take its default.
          Statement set(prepare("UPDATE " + table + " SET " + col + " = ?", &r));
          if (!set) return fail(r, "Cannot fill " + entity.name() + "." + a.name);
          set.bind(1, a.defaultValue);
          if (sqlite3_step(set.get()) != SQLITE_DONE)
            return fail(sqlite3_extended_errcode(db_), "Cannot fill " + entity.name() + "." + a.name);
        }
      }
    }
  }
  for (const auto& entity : model_->entities()) {
    for (std::size_t ri = 0; ri < entity.relationships().size(); ++ri) {
      const EntityDescription* dest = entity.destinationOf(ri);
      std::string link = linkTable(entity, ri);
      // The pair is the primary key, so a link exists at most once and INSERT OR IGNORE can skip
      // repeats. Without a rowid the table itself is ordered by owner, which serves lookups from
      // the owner's side; the index made next serves those from the member's side.
      std::string sql = "CREATE TABLE IF NOT EXISTS " + link +
                        " (\"Z_OWNER\" INTEGER NOT NULL REFERENCES " + quoteIdentifier(entity.name()) +
                        "(\"Z_PK\") ON DELETE CASCADE, \"Z_MEMBER\" INTEGER NOT NULL REFERENCES " +
                        quoteIdentifier(dest->name()) +
                        "(\"Z_PK\") ON DELETE CASCADE, PRIMARY KEY (\"Z_OWNER\", \"Z_MEMBER\")) WITHOUT ROWID";
      if ((r = exec(sql)) != SQLITE_OK) return fail(r, "Cannot create the links of " + entity.name());
      std::string memberIndex = quoteIdentifier("Z_LINKIDX." + entity.name() + "." + entity.relationships()[ri].name);
      if ((r = exec("CREATE INDEX IF NOT EXISTS " + memberIndex + " ON " + link + " (\"Z_MEMBER\")")) != SQLITE_OK)
        return fail(r, "Cannot index the links of " + entity.name());
    }
    // Indexes: ours are named "Z_IDX.<entity>.<attributes>[.U]"; those the
    // model no longer has are dropped, the new ones made.
    std::set<std::string> wanted;
    for (const auto& idx : entity.indexes()) wanted.insert(indexName(entity, idx));
    std::vector<std::string> stale;
    {
      // substr is used instead of LIKE, where the underscore in the prefix would match any
      // character. SQLite's automatic index for a primary key has another prefix and is left
      // alone.
      Statement q(prepare("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ? AND "
                          "substr(name, 1, 6) = 'Z_IDX.'",
                          &r));
      if (!q) return fail(r, "Cannot read the indexes of " + entity.name());
      q.bind(1, Any(entity.name()));
      while ((r = sqlite3_step(q.get())) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 0));
        // The names are only collected here and dropped once the query is finished, because SQLite
        // refuses to drop an index while a SELECT is still running on the connection.
        if (name && !wanted.count(name)) stale.emplace_back(name);
      }
      if (r != SQLITE_DONE) return fail(sqlite3_extended_errcode(db_), "Cannot read the indexes of " + entity.name());
    }
    for (const auto& name : stale) {
      if ((r = exec("DROP INDEX IF EXISTS " + quoteIdentifier(name))) != SQLITE_OK)
        return fail(r, "Cannot drop the index " + name);
    }
    for (const auto& idx : entity.indexes()) {
      std::string cols;
      for (const auto& a : idx.attributes) cols += (cols.empty() ? "" : ", ") + quoteIdentifier(a);
      std::string sql = std::string("CREATE ") + (idx.unique ? "UNIQUE " : "") + "INDEX IF NOT EXISTS " +
                        quoteIdentifier(indexName(entity, idx)) + " ON " + quoteIdentifier(entity.name()) + " (" +
                        cols + ")";
      // A new unique index fails if the stored rows already contain duplicates; the whole
      // migration is then rolled back and the store does not open.
      if ((r = exec(sql)) != SQLITE_OK) return fail(r, "Cannot create the index " + indexName(entity, idx));
    }
  }
  // Written last, in the same transaction as the tables, so a stored signature means that the
  // schema it names is complete.
  Statement put(prepare("INSERT OR REPLACE INTO \"Z_METADATA\" (\"Z_KEY\", \"Z_VALUE\") VALUES (?, ?)", &r));
  if (!put) return fail(r, "Cannot write the store's metadata");
  put.bind(1, Any(kSignatureKey));
  put.bind(2, Any(model_->schemaSignature()));
  if (sqlite3_step(put.get()) != SQLITE_DONE)
    return fail(sqlite3_extended_errcode(db_), "Cannot write the store's metadata");
  return true;
}

// Lets a store through whose signature matches the model, creates the tables in an empty one, and
// otherwise migrates or refuses, depending on the options. Runs with mutex_ held, from openOnce.
bool SQLiteStore::ensureSchema(const Dictionary& options, int* rc, ErrorPtr* error) {
  // The common case (the tables match the model) only reads.
  auto stored = storedSignature(rc);
  if (*rc != SQLITE_OK) {
    base::setError(error, this->error(kPersistentStoreOpenError, *rc, "Cannot read the store at " + path_));
    return false;
  }
  if (stored && *stored == model_->schemaSignature()) return true;

  // Takes the write lock before looking again, so that no other connection can change the schema
  // between the second check and the changes.
  int r = exec("BEGIN IMMEDIATE");
  if (r != SQLITE_OK) {
    *rc = r;
    base::setError(error, this->error(kPersistentStoreOpenError, r, "Cannot prepare the store at " + path_));
    return false;
  }
  // The lambda gathers the early exits into one result, so they all pass through the single
  // ROLLBACK or COMMIT below.
  bool ok = [&] {
    stored = storedSignature(rc);  // another connection may have just done it
    if (*rc != SQLITE_OK) {
      base::setError(error, this->error(kPersistentStoreOpenError, *rc, "Cannot read the store at " + path_));
      return false;
    }
    if (stored && *stored == model_->schemaSignature()) return true;
    std::int64_t tables = 0;
    {
      // Leaves out SQLite's own tables, such as sqlite_sequence. The underscore is escaped because
      // LIKE takes a bare one for any character.
      Statement q(prepare("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                          "ESCAPE '\\'",
                          rc));
      if (!q || sqlite3_step(q.get()) != SQLITE_ROW) {
        if (q) *rc = sqlite3_extended_errcode(db_);
        base::setError(error, this->error(kPersistentStoreOpenError, *rc, "Cannot read the store at " + path_));
        return false;
      }
      tables = sqlite3_column_int64(q.get(), 0);
    }
    // Both options are needed; one alone counts as no permission to change an existing store.
    bool migrate = options[kMigratePersistentStoresAutomaticallyOption].boolValue() &&
                   options[kInferMappingModelAutomaticallyOption].boolValue();
    // Refuses a store with another signature, and also a database that has tables but no
    // signature, which something else may have made. A file without tables is new and gets its
    // schema whatever the options say. *rc stays SQLITE_OK here, so open() neither retries nor
    // moves the file.
    if ((stored || tables > 0) && !migrate) {
      base::setError(error, makeRecordsError(kPersistentStoreIncompatibleVersionHashError,
                                             "The model used to open the store is incompatible with the one used "
                                             "to create the store",
                                             Dictionary{{kStorePathErrorKey, path_}}));
      return false;
    }
    return createOrMigrate(rc, error);
  }();
  if (!ok) {
    exec("ROLLBACK");
    return false;
  }
  if ((r = exec("COMMIT")) != SQLITE_OK) {
    *rc = r;
    exec("ROLLBACK");
    base::setError(error, this->error(kPersistentStoreOpenError, r, "Cannot prepare the store at " + path_));
    return false;
  }
  return true;
}

namespace {

double busyTimeoutOf(const Dictionary& options) {
  double timeout = kDefaultBusyTimeout;
  if (const Any* t = options.find(kBusyTimeoutOption); t && t->isNumber()) timeout = t->doubleValue();
  // A negative setting counts as 0, which means no waiting at all.
  return std::max(0.0, timeout);
}

// The low byte is compared, so extended forms count too: 517 & 0xff is 5, SQLITE_BUSY.
bool isBusy(int rc) {
  const int primary = rc & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

}  // namespace

// A single attempt to open the file and check its schema. On failure db_ may be left open, so the
// caller has to call close() before it tries again; close() takes mutex_, which is held here until
// the return.
bool SQLiteStore::openOnce(const Dictionary& options, int* rc, ErrorPtr* error) {
  std::lock_guard lock(mutex_);
  const std::string file = path_.empty() ? ":memory:" : path_;
  if (!path_.empty()) {
    // The store is the user's alone. Made (or narrowed) here: SQLite would
    // make it by the umask, and gives its journal and WAL the database's mode.
    const int fd = base::FileUtil::openPrivateFile(path_, O_RDWR);
    if (fd >= 0) ::close(fd);
  }
  int r = sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                          nullptr);
  if (r != SQLITE_OK) {
    *rc = db_ ? sqlite3_extended_errcode(db_) : r;
    base::setError(error, sqliteError(kPersistentStoreOpenError, *rc, db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(r),
                                      "Cannot open the store at " + path_));
    return false;
  }
  sqlite3_extended_result_codes(db_, 1);
  // Set before the first statement runs, so that the journal switch and the schema check already
  // wait for locks. The default of 10.0 seconds becomes 10000 milliseconds.
  sqlite3_busy_timeout(db_, static_cast<int>(std::lround(busyTimeoutOf(options) * 1000.0)));
  if (!path_.empty()) {
    // Readers never wait for a writer in write-ahead logging, and a reader
    // on one connection sees every save committed on another.
    if ((r = exec("PRAGMA journal_mode=WAL")) != SQLITE_OK) {
      *rc = r;
      base::setError(error, this->error(kPersistentStoreOpenError, r, "Cannot open the store at " + path_));
      return false;
    }
    // In write-ahead logging this skips the sync at each commit. A power failure can then lose the
    // latest saves, but does not damage the database.
    exec("PRAGMA synchronous=NORMAL");
    // A read takes the store's pages from the file's map rather than copying
    // each into the connection's cache, so a lookup among many records costs
    // little more than among a few.
    exec("PRAGMA mmap_size=268435456");
  }
  // The link tables declare their cascades, but the write transaction
  // deletes links itself: enforced, each deleted row ran a cascade program
  // per link table under a statement journal, five times the delete.
  if ((r = exec("PRAGMA foreign_keys=OFF")) != SQLITE_OK) {
    *rc = r;
    base::setError(error, this->error(kPersistentStoreOpenError, r, "Cannot open the store at " + path_));
    return false;
  }
  return ensureSchema(options, rc, error);
}

// Renames a file that is not a readable database, so that the next open makes an empty one in its
// place and the old content is kept. The connection must be closed by then, as open() sees to.
bool SQLiteStore::moveAside(const std::string& reason, ErrorPtr* error) {
  std::string aside = path_ + ".corrupt";
  // Tries ".corrupt", then ".corrupt.2", ".corrupt.3" and so on. The companion names are checked
  // too, because rename would replace an earlier copy's log without asking.
  for (int n = 2; exists(aside) || exists(aside + "-wal") || exists(aside + "-shm"); ++n) {
    aside = path_ + ".corrupt." + std::to_string(n);
  }
  // The database itself goes first: if that fails, nothing has been moved and the error leaves the
  // files as they were.
  if (std::rename(path_.c_str(), aside.c_str()) != 0) {
    // Saved at once, since building the message may run calls that change errno.
    int err = errno;
    base::setError(error, makeRecordsError(kPersistentStoreOpenError,
                                           "The store at " + path_ + " is not a readable database (" + reason +
                                               ") and could not be moved aside: " + std::strerror(err),
                                           Dictionary{{kStorePathErrorKey, path_}}));
    return false;
  }
  // The log and shared-memory files belong to the damaged file: a new
  // database must not replay them.
  for (const char* suffix : {"-wal", "-shm"}) {
    if (exists(path_ + suffix)) std::rename((path_ + suffix).c_str(), (aside + suffix).c_str());
  }
  base::SystemLog::write("Record store at " + path_ + " is not a readable database (" + reason + "); moved it to " +
                         aside + " and created an empty one");
  // What readers took from the old file is gone, so the counts have to move although nothing was
  // saved.
  changes_->changedAll();
  return true;
}

// A file that does not start with SQLite's header is no database; telling so
// before SQLite opens it keeps SQLite from acting on its companions.
bool hasForeignHeader(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  // A missing file is not foreign; SQLite will create it.
  if (!f) return false;
  char header[16] = {};
  std::size_t n = std::fread(header, 1, sizeof header, f);
  std::fclose(f);
  // The literal has 15 characters and its closing NUL, together the 16 bytes compared. An empty
  // file passes, as SQLite makes a new database of it, while one of 1 to 15 bytes is foreign.
  return n > 0 && (n < sizeof header || std::memcmp(header, "SQLite format 3", sizeof header) != 0);
}

// Opens the store in up to two rounds. The first repeats while the file is busy; only if it ends
// with a code that isUnreadable accepts, or the header is foreign, is the file moved aside and a
// new one opened once in its place. Any other failure is reported with the file left where it is.
bool SQLiteStore::open(const Dictionary& options, ErrorPtr* error) {
  int rc = SQLITE_OK;
  ErrorPtr first;
  std::string reason;
  if (!path_.empty() && hasForeignHeader(path_)) {
    rc = SQLITE_NOTADB;
    reason = sqlite3_errstr(SQLITE_NOTADB);
  } else {
    // First opens of a fresh file race to set its journal mode and make its
    // tables; where waiting could deadlock SQLite answers one of them "busy"
    // at once, without its busy handler, so that one tries again within the
    // busy timeout.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(busyTimeoutOf(options));
    for (;;) {
      rc = SQLITE_OK;
      // Drops the error of the previous round, so that the one reported belongs to the last
      // attempt.
      first.reset();
      if (openOnce(options, &rc, &first)) return true;
      close();
      // The deadline is checked after an attempt, so a timeout of 0 still gives one try.
      if (!isBusy(rc) || std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Prefers SQLite's own message, which sqliteError attached, to the longer description around
    // it.
    if (first) reason = first->underlyingError() ? first->underlyingError()->localizedDescription()
                                                 : first->localizedDescription();
  }
  // An in-memory store has no file to move, so it fails here even with an unreadable code.
  if (path_.empty() || !isUnreadable(rc)) {
    base::setError(error, first);
    return false;
  }
  if (!moveAside(reason, error)) return false;
  rc = SQLITE_OK;
  if (openOnce(options, &rc, error)) return true;
  close();
  return false;
}

// Needs mutex_ held and an sql without placeholders of its own: the predicate's values are
// numbered from 1 and the limit comes after them. orderBy must not be empty, since ORDER BY is
// written in any case.
sqlite3_stmt* SQLiteStore::prepareSelect(std::string sql, const EntityDescription& entity,
                                         const CompiledPredicate* predicate, const std::string& orderBy,
                                         std::size_t limit, int* rc) {
  std::vector<Any> binds;
  if (predicate) {
    sql += " WHERE ";
    predicateToSQL(*predicate, entity, sql, binds);
  }
  sql += " ORDER BY " + orderBy;
  // The limit is bound rather than written out, so queries that differ only in their limit share
  // one cached statement.
  if (limit > 0) sql += " LIMIT ?";
  sqlite3_stmt* stmt = prepare(sql, rc);
  if (!stmt) return nullptr;
  int i = 1;
  // Bound as copies, because binds is gone by the time the caller steps the statement.
  for (const auto& b : binds) bindValue(stmt, i++, b);
  if (limit > 0) sqlite3_bind_int64(stmt, i, static_cast<std::int64_t>(limit));
  return stmt;
}

std::optional<std::vector<StoredRow>> SQLiteStore::fetch(const EntityDescription& entity,
                                                         const CompiledPredicate* predicate,
                                                         const std::vector<SortKey>& sort, std::size_t limit,
                                                         ErrorPtr* error) {
  std::lock_guard lock(mutex_);
  std::string orderBy;
  for (const auto& s : sort) {
    // SQLite puts NULL before every other value, so absent attributes come first in ascending
    // order and last in descending order.
    orderBy += quoteIdentifier(entity.attributes()[s.attribute].name) + (s.ascending ? " ASC, " : " DESC, ");
  }
  // Ends every order with the key, so ties come out in the order of insertion and a limit cuts at
  // a definite place.
  orderBy += "\"Z_PK\" ASC";
  int rc = SQLITE_OK;
  Statement stmt(prepareSelect(selectFrom(entity), entity, predicate, orderBy, limit, &rc));
  if (!stmt) {
    base::setError(error, this->error(kSQLiteError, rc, "Cannot fetch " + entity.name()));
    return std::nullopt;
  }
  std::vector<StoredRow> rows;
  if ((rc = readRows(stmt.get(), entity, rows)) != SQLITE_OK) {
    base::setError(error, this->error(kSQLiteError, rc, "Cannot fetch " + entity.name()));
    return std::nullopt;
  }
  return rows;
}

// Reads only the given attributes, which saves decoding the others. Rows still have a slot for
// every attribute, so positions stay those of the entity, but a slot that was not asked for is
// Null just like a stored NULL; the caller has to know which ones it requested.
std::optional<std::vector<StoredRow>> SQLiteStore::fetchAttributes(const EntityDescription& entity,
                                                                   const CompiledPredicate* predicate,
                                                                   std::size_t limit,
                                                                   const std::vector<std::size_t>& attributes,
                                                                   ErrorPtr* error) {
  std::lock_guard lock(mutex_);
  const auto& all = entity.attributes();
  std::string sql = "SELECT \"Z_PK\"";
  for (std::size_t index : attributes) sql += ", " + quoteIdentifier(all[index].name);
  sql += " FROM " + quoteIdentifier(entity.name());
  int rc = SQLITE_OK;
  Statement stmt(prepareSelect(std::move(sql), entity, predicate, "\"Z_PK\" ASC", limit, &rc));
  if (!stmt) {
    base::setError(error, this->error(kSQLiteError, rc, "Cannot fetch " + entity.name()));
    return std::nullopt;
  }
  std::vector<StoredRow> rows;
  while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    StoredRow row;
    row.pk = sqlite3_column_int64(stmt.get(), 0);
    row.values.resize(all.size());
    for (std::size_t k = 0; k < attributes.size(); ++k) {
      // Column k + 1 belongs to the k-th requested attribute: for {2, 0}, column 1 goes to slot 2
      // and column 2 to slot 0.
      row.values[attributes[k]] = columnValue(stmt.get(), static_cast<int>(k + 1), all[attributes[k]].type);
    }
    rows.push_back(std::move(row));
  }
  if (rc != SQLITE_DONE) {
    base::setError(error, this->error(kSQLiteError, sqlite3_extended_errcode(db_), "Cannot fetch " + entity.name()));
    return std::nullopt;
  }
  return rows;
}

// A key that is not there gives an empty list, not an error; otherwise the list has one row.
std::optional<std::vector<StoredRow>> SQLiteStore::fetchByPK(const EntityDescription& entity, std::int64_t pk,
                                                             ErrorPtr* error) {
  std::lock_guard lock(mutex_);
  const std::string sql = selectFrom(entity) + " WHERE \"Z_PK\" = ?";
  int rc = SQLITE_OK;
  Statement stmt(prepare(sql, &rc));
  if (!stmt) {
    base::setError(error, this->error(kSQLiteError, rc, "Cannot fetch " + entity.name()));
    return std::nullopt;
  }
  stmt.bind(1, pk);
  std::vector<StoredRow> rows;
  if ((rc = readRows(stmt.get(), entity, rows)) != SQLITE_OK) {
    base::setError(error, this->error(kSQLiteError, rc, "Cannot fetch " + entity.name()));
    return std::nullopt;
  }
  return rows;
}

// The columns follow the destination entity in the order readRows expects, hence *dest and not
// owner in that call. The text is put together before the lock is taken, since it needs only the
// model.
std::optional<std::vector<StoredRow>> SQLiteStore::fetchMembers(const EntityDescription& owner,
                                                                std::size_t relationship, std::int64_t ownerPk,
                                                                ErrorPtr* error) {
  const EntityDescription* dest = owner.destinationOf(relationship);
  std::string sql = "SELECT d.\"Z_PK\"";
  for (const auto& a : dest->attributes()) sql += ", d." + quoteIdentifier(a.name);
  sql += " FROM " + quoteIdentifier(dest->name()) + " d JOIN " + linkTable(owner, relationship) +
         " l ON l.\"Z_MEMBER\" = d.\"Z_PK\" WHERE l.\"Z_OWNER\" = ? ORDER BY d.\"Z_PK\"";
  std::lock_guard lock(mutex_);
  int rc = SQLITE_OK;
  Statement stmt(prepare(sql, &rc));
  if (!stmt) {
    base::setError(error, this->error(kSQLiteError, rc, "Cannot fetch " + owner.name() + "." +
                                                            owner.relationships()[relationship].name));
    return std::nullopt;
  }
  stmt.bind(1, ownerPk);
  std::vector<StoredRow> rows;
  if ((rc = readRows(stmt.get(), *dest, rows)) != SQLITE_OK) {
    base::setError(error, this->error(kSQLiteError, rc, "Cannot fetch " + owner.name() + "." +
                                                            owner.relationships()[relationship].name));
    return std::nullopt;
  }
  return rows;
}

// "?, ?, ..." for n values: rows are named in groups of at most kRowsPerStatement.
constexpr std::size_t kRowsPerStatement = 256;
std::string marks(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += i ? ", ?" : "?";
  return out;
}

// A group of n rows is named with a power-of-two count of values, the last
// row repeated to fill it (an IN list or an insert that ignores its
// duplicates takes no notice): a few texts serve every size, instead of one
// per size crowding out the statement cache.
std::size_t groupWidth(std::size_t n) { return std::bit_ceil(n); }
// For n = 5 the width is 8: the five rows come first and the fifth is bound three more times. n
// must be at least 1, and the statement must have been made with groupWidth(n) marks.
void bindGroup(sqlite3_stmt* stmt, const std::vector<std::int64_t>& rows, std::size_t at, std::size_t n) {
  const std::size_t width = groupWidth(n);
  for (std::size_t i = 0; i < width; ++i) {
    sqlite3_bind_int64(stmt, static_cast<int>(i + 1), rows[at + std::min(i, n - 1)]);
  }
}

// Loads the members of many owners with one query per group instead of one per owner, and returns
// each with its owner's key. A member with two owners appears twice. Rows are sorted by owner
// within a group only, so the order across groups follows ownerPks. An owner listed in two
// different groups would have its members returned twice.
std::optional<std::vector<std::pair<std::int64_t, StoredRow>>> SQLiteStore::fetchMembersOfOwners(
    const EntityDescription& owner, std::size_t relationship, const std::vector<std::int64_t>& ownerPks,
    ErrorPtr* error) {
  const EntityDescription* dest = owner.destinationOf(relationship);
  std::string columns = "SELECT d.\"Z_PK\"";
  for (const auto& a : dest->attributes()) columns += ", d." + quoteIdentifier(a.name);
  columns += ", l.\"Z_OWNER\" FROM " + quoteIdentifier(dest->name()) + " d JOIN " + linkTable(owner, relationship) +
             " l ON l.\"Z_MEMBER\" = d.\"Z_PK\" WHERE l.\"Z_OWNER\" IN (";
  std::vector<std::pair<std::int64_t, StoredRow>> out;
  std::lock_guard lock(mutex_);
  // 600 owners make groups of 256, 256 and 88; the last is padded to 128 marks.
  for (std::size_t at = 0; at < ownerPks.size(); at += kRowsPerStatement) {
    const std::size_t n = std::min(kRowsPerStatement, ownerPks.size() - at);
    int rc = SQLITE_OK;
    Statement stmt(prepare(columns + marks(groupWidth(n)) + ") ORDER BY l.\"Z_OWNER\", d.\"Z_PK\"", &rc));
    if (stmt) {
      bindGroup(stmt.get(), ownerPks, at, n);
      std::vector<StoredRow> rows;
      std::vector<std::int64_t> owners;
      // owners gets one entry per row, from the extra last column, so both lists share an index.
      rc = readRows(stmt.get(), *dest, rows, &owners);
      if (rc == SQLITE_OK) {
        for (std::size_t i = 0; i < rows.size(); ++i) out.emplace_back(owners[i], std::move(rows[i]));
        continue;
      }
    }
    base::setError(error, this->error(kSQLiteError, rc, "Cannot fetch " + owner.name() + "." +
                                                            owner.relationships()[relationship].name));
    return std::nullopt;
  }
  return out;
}

// One SQL transaction, from beginWrite to commit or destruction. It holds the store's mutex all
// that time, so fetches on the same store wait until the object is gone, and one made on the same
// thread would block for good. The statements here therefore go straight to the store without
// locking.
class SQLiteWriteTransaction final : public WriteTransaction {
 public:
  SQLiteWriteTransaction(std::shared_ptr<SQLiteStore> store, std::unique_lock<std::mutex> lock)
      : store_(std::move(store)), lock_(std::move(lock)) {}
  ~SQLiteWriteTransaction() override {
    // Undoes everything when commit was not called or failed. The lock is still held, because
    // members are destroyed only after this body.
    if (!done_) store_->exec("ROLLBACK");
  }

  bool remove(const EntityDescription& entity, std::int64_t pk, ErrorPtr* error) override {
    return removeAll(entity, {pk}, error);
  }

  // The rows' cascading members first, then every link from or to the
  // rows, then the rows, a group of rows per statement. The connection does
  // not enforce the link tables' declared cascades (see openOnce): the links
  // are deleted here, as those cascades would.
  bool removeAll(const EntityDescription& entity, const std::vector<std::int64_t>& pks, ErrorPtr* error) override {
    touched(entity);
    if (removed_.size() <= entity.indexInModel()) removed_.resize(entity.indexInModel() + 1);
    // Not used after the loop that fills it: the recursion below may resize removed_ and leave
    // this reference dangling.
    auto& removed = removed_[entity.indexInModel()];
    removed.reserve(removed.size() + pks.size());
    std::vector<std::int64_t> rows;
    for (auto pk : pks) {
      // Only rows not yet removed in this transaction go on. This also ends the recursion when
      // cascades form a circle, since a row met again is dropped here.
      if (removed.insert(pk).second) rows.push_back(pk);
    }
    if (rows.empty()) return true;
    // Keys from the old mark on may now be gone, so linkAll must go back to checking that rows
    // exist until something new is inserted.
    firstInserted_.erase(entity.indexInModel());
    const std::string what = "Cannot delete from " + entity.name();
    // The members have to be read while the links still exist, so this pass comes before any link
    // is deleted. Each relationship's members go through removeAll themselves, with their own
    // cascades and links.
    for (std::size_t ri = 0; ri < entity.relationships().size(); ++ri) {
      if (entity.relationships()[ri].deleteRule != DeleteRule::Cascade) continue;
      std::vector<std::int64_t> members;
      const std::string select = "SELECT \"Z_MEMBER\" FROM " + linkTable(entity, ri) + " WHERE \"Z_OWNER\" IN (";
      bool ok = forGroups(select, ") ORDER BY \"Z_MEMBER\"", rows, what, error, [&](sqlite3_stmt* stmt) {
        int r;
        while ((r = sqlite3_step(stmt)) == SQLITE_ROW) members.push_back(sqlite3_column_int64(stmt, 0));
        return r;
      });
      if (!ok || !removeAll(*entity.destinationOf(ri), members, error)) return false;
    }
    for (std::size_t ri = 0; ri < entity.relationships().size(); ++ri) {
      // A cascade's links went with its members: every link to a member
      // removed is deleted there, and those are all the rows' links of it.
      if (entity.relationships()[ri].deleteRule == DeleteRule::Cascade) continue;
      if (!deleteGroups("DELETE FROM " + linkTable(entity, ri) + " WHERE \"Z_OWNER\" IN (", rows, what, error))
        return false;
    }
    if (const ManagedObjectModel* model = entity.managedObjectModel()) {
      for (const auto& owner : model->entities()) {
        for (std::size_t ri = 0; ri < owner.relationships().size(); ++ri) {
          // Entities are compared by address, so the one passed in must be the model's own object
          // and not a copy.
          if (owner.destinationOf(ri) != &entity) continue;
          if (!deleteGroups("DELETE FROM " + linkTable(owner, ri) + " WHERE \"Z_MEMBER\" IN (", rows, what, error))
            return false;
        }
      }
    }
    return deleteGroups("DELETE FROM " + quoteIdentifier(entity.name()) + " WHERE \"Z_PK\" IN (", rows, what, error);
  }

  std::optional<std::int64_t> insert(const EntityDescription& entity, const std::vector<Any>& values,
                                     ErrorPtr* error) override {
    std::vector<std::int64_t> pks;
    if (!insertAll(entity, {std::span<const Any>(values)}, &pks, error)) return std::nullopt;
    return pks.front();
  }

  // Full groups of rows go in one statement each, the rest one by one. A
  // statement's rows take consecutive rows of the table (nothing else
  // writes it meanwhile, and no row is given its key), so the last row
  // inserted tells them all.
  bool insertAll(const EntityDescription& entity, const std::vector<std::span<const Any>>& rows,
                 std::vector<std::int64_t>* pks, ErrorPtr* error) override {
    if (!rows.empty()) touched(entity);
    const std::size_t columns = entity.attributes().size();
    std::size_t perStatement = 1;
    if (columns > 0) {
      // A value of -1 asks for the limit without changing it. With a limit of 999 values, 10
      // columns allow the full 16 rows per statement, but 100 columns only 9.
      const int limit = std::max(1, sqlite3_limit(store_->db(), SQLITE_LIMIT_VARIABLE_NUMBER, -1));
      perStatement =
          std::max<std::size_t>(1, std::min(kInsertRowsPerStatement, static_cast<std::size_t>(limit) / columns));
    }
    std::size_t at = 0;
    while (at < rows.size()) {
      const std::size_t left = rows.size() - at;
      // With 40 rows and 16 per statement, the first pass runs n = 16 up to end = 32, and the
      // second takes the other 8 with n = 1. So an entity needs just two insert texts however many
      // rows arrive.
      const std::size_t n = left >= perStatement ? perStatement : 1;
      const std::size_t end = at + left / n * n;
      int rc = SQLITE_OK;
      Statement stmt(store_->prepare(insertText(entity, n), &rc));
      if (!stmt) return failed(rc, "Cannot insert into " + entity.name(), error);
      for (; at < end; at += n) {
        int index = 1;
        for (std::size_t i = at; i < at + n; ++i) {
          const auto values = rows[i];
          for (std::size_t k = 0; k < columns; ++k, ++index) {
            if (k < values.size()) {
              // Bound without a copy: the caller's values stay in place through the step, and the
              // bindings are overwritten or cleared afterwards.
              bindValue(stmt.get(), index, values[k], SQLITE_STATIC);
            } else {
              // A row shorter than the attribute list leaves the remaining attributes absent. This
              // has to be bound explicitly, or the value of the previous group would still be
              // there.
              sqlite3_bind_null(stmt.get(), index);
            }
          }
        }
        if (sqlite3_step(stmt.get()) != SQLITE_DONE)
          return failed(sqlite3_extended_errcode(store_->db()), "Cannot insert into " + entity.name(), error);
        sqlite3_reset(stmt.get());
        const auto last = static_cast<std::int64_t>(sqlite3_last_insert_rowid(store_->db()));
        // If the last key is 48 after a group of 16, the group has the keys 33 to 48.
        const std::int64_t first = last - static_cast<std::int64_t>(n - 1);
        for (std::size_t i = 0; i < n; ++i) pks->push_back(first + static_cast<std::int64_t>(i));
        // try_emplace keeps the earliest key since the last removal, so every later insert falls
        // into the known range as well.
        firstInserted_.try_emplace(entity.indexInModel(), first);
      }
    }
    return true;
  }

  // Sets the given attributes of one row and tells through *found whether the row exists. A
  // missing row is a success with *found false, so callers have to check both. *found is not
  // written on failure.
  bool update(const EntityDescription& entity, std::int64_t pk,
              const std::vector<std::pair<std::size_t, Any>>& changes, bool* found, ErrorPtr* error) override {
    if (!changes.empty()) touched(entity);
    std::string sql;
    // With nothing to set there is no valid UPDATE, so a SELECT answers the question whether the
    // row exists.
    if (changes.empty()) {
      sql = "SELECT 1 FROM " + quoteIdentifier(entity.name()) + " WHERE \"Z_PK\" = ?";
    } else {
      sql = "UPDATE " + quoteIdentifier(entity.name()) + " SET ";
      for (std::size_t i = 0; i < changes.size(); ++i) {
        sql += (i ? ", " : "") + quoteIdentifier(entity.attributes()[changes[i].first].name) + " = ?";
      }
      sql += " WHERE \"Z_PK\" = ?";
    }
    int rc = SQLITE_OK;
    Statement stmt(store_->prepare(sql, &rc));
    if (!stmt) return failed(rc, "Cannot update " + entity.name(), error);
    int i = 1;
    for (const auto& c : changes) stmt.bind(i++, c.second);
    // i has moved past the changed values: with two changes the key is parameter 3.
    stmt.bind(i, pk);
    int r = sqlite3_step(stmt.get());
    if (changes.empty()) {
      if (r != SQLITE_ROW && r != SQLITE_DONE) return failed(sqlite3_extended_errcode(store_->db()),
                                                             "Cannot update " + entity.name(), error);
      *found = r == SQLITE_ROW;
      return true;
    }
    // The changed-row count below includes rows that matched but already held the same values, so
    // it tells whether the row exists and not whether anything differs.
    if (r != SQLITE_DONE) return failed(sqlite3_extended_errcode(store_->db()), "Cannot update " + entity.name(), error);
    *found = sqlite3_changes(store_->db()) > 0;
    return true;
  }

  bool link(const EntityDescription& owner, std::size_t relationship, std::int64_t ownerPk, std::int64_t memberPk,
            ErrorPtr* error) override {
    return linkAll(owner, relationship, {{ownerPk, memberPk}}, error);
  }

  bool unlink(const EntityDescription& owner, std::size_t relationship, std::int64_t ownerPk, std::int64_t memberPk,
              ErrorPtr* error) override {
    return unlinkAll(owner, relationship, {{ownerPk, memberPk}}, error);
  }

  // Only links between rows that are there: the store does not leave a
  // link to a row that is gone. Rows this transaction inserted are known to
  // be there, and links between them go in groups without asking.
  bool linkAll(const EntityDescription& owner, std::size_t relationship,
               const std::vector<std::pair<std::int64_t, std::int64_t>>& pairs, ErrorPtr* error) override {
    if (pairs.empty()) return true;
    touched(owner);
    const EntityDescription* dest = owner.destinationOf(relationship);
    const std::string what = "Cannot link " + owner.name() + "." + owner.relationships()[relationship].name;
    // An entity without inserts since the last removal gets the largest int64 as its mark, which
    // sends its pairs to the checked path.
    const std::int64_t ownersFrom = firstInserted(owner), membersFrom = firstInserted(*dest);
    // A pair is known only if both ends are new. With marks of 33 for owners and 10 for members,
    // (40, 12) is known and (40, 9) is not.
    std::vector<std::pair<std::int64_t, std::int64_t>> known, others;
    for (const auto& pair : pairs) {
      (pair.first >= ownersFrom && pair.second >= membersFrom ? known : others).push_back(pair);
    }
    // OR IGNORE makes linking an existing pair a success without effect, and also takes care of
    // the repeated pairs that fill up a group.
    const std::string insert =
        "INSERT OR IGNORE INTO " + linkTable(owner, relationship) + " (\"Z_OWNER\", \"Z_MEMBER\")";
    for (std::size_t at = 0; at < known.size();) {
      const std::size_t n = std::min(kLinksPerStatement, known.size() - at), width = groupWidth(n);
      std::string sql = insert + " VALUES (?, ?)";
      for (std::size_t i = 1; i < width; ++i) sql += ", (?, ?)";
      int rc = SQLITE_OK;
      Statement stmt(store_->prepare(sql, &rc));
      if (!stmt) return failed(rc, what, error);
      // Pair i uses parameters 2i + 1 and 2i + 2; past the end the last pair is repeated until the
      // width is reached.
      for (std::size_t i = 0; i < width; ++i) {
        const auto& [ownerPk, memberPk] = known[at + std::min(i, n - 1)];
        stmt.bind(static_cast<int>(2 * i + 1), ownerPk);
        stmt.bind(static_cast<int>(2 * i + 2), memberPk);
      }
      if (sqlite3_step(stmt.get()) != SQLITE_DONE) return failed(sqlite3_extended_errcode(store_->db()), what, error);
      at += n;
    }
    // The numbered parameters let each key be bound once and used twice. A pair with a missing row
    // selects nothing, so it is skipped without an error.
    return runPairs(insert + " SELECT ?1, ?2 WHERE EXISTS (SELECT 1 FROM " + quoteIdentifier(owner.name()) +
                        " WHERE \"Z_PK\" = ?1) AND EXISTS (SELECT 1 FROM " + quoteIdentifier(dest->name()) +
                        " WHERE \"Z_PK\" = ?2)",
                    others, what, error);
  }

  // A pair that is not linked deletes nothing and counts as success.
  bool unlinkAll(const EntityDescription& owner, std::size_t relationship,
                 const std::vector<std::pair<std::int64_t, std::int64_t>>& pairs, ErrorPtr* error) override {
    if (pairs.empty()) return true;
    touched(owner);
    std::string sql = "DELETE FROM " + linkTable(owner, relationship) + " WHERE \"Z_OWNER\" = ? AND \"Z_MEMBER\" = ?";
    return runPairs(sql, pairs, "Cannot unlink " + owner.name() + "." + owner.relationships()[relationship].name,
                    error);
  }

  bool commit(ErrorPtr* error) override {
    // If this fails done_ stays false, and the destructor rolls the transaction back.
    int rc = store_->exec("COMMIT");
    if (rc != SQLITE_OK) return failed(rc, "Cannot save", error);
    done_ = true;
    // Still under the store's lock: nothing reads the rows of this save
    // through this connection before the counts say they changed.
    for (const auto* entity : touched_) {
      store_->changes().counter(entity->name())->fetch_add(1, std::memory_order_release);
    }
    return true;
  }

 private:
  // Rows a multi-row insert names at most (fewer when the columns would
  // pass SQLite's limit of bound values).
  static constexpr std::size_t kInsertRowsPerStatement = 16;
  // Links an insert of links between new rows names at most (a power of
  // two, as groupWidth makes them).
  static constexpr std::size_t kLinksPerStatement = 128;

  // The low byte is compared because violations arrive as extended codes: 2067 & 0xff is 19,
  // SQLITE_CONSTRAINT. Callers can thus tell a clash with a unique index from other failures. It
  // returns false so that it can end a function in one statement.
  bool failed(int rc, const std::string& what, ErrorPtr* error) {
    long code = (rc & 0xff) == SQLITE_CONSTRAINT ? kManagedObjectConstraintMergeError : kSQLiteError;
    base::setError(error, store_->error(code, rc, what));
    return false;
  }

  // "INSERT INTO <entity> (<attributes>) VALUES (?, ...), ..." for n rows.
  const std::string& insertText(const EntityDescription& entity, std::size_t n) {
    // An empty string means the text has not been built yet. The map keeps its entries in place,
    // so the returned reference stays valid as more are added.
    std::string& sql = insertText_[{entity.indexInModel(), n}];
    if (sql.empty()) {
      sql = "INSERT INTO " + quoteIdentifier(entity.name());
      if (entity.attributes().empty()) {
        // This form inserts a single row whatever n is; insertAll uses n = 1 when there are no
        // columns.
        sql += " DEFAULT VALUES";
      } else {
        std::string cols;
        for (const auto& a : entity.attributes()) cols += (cols.empty() ? "" : ", ") + quoteIdentifier(a.name);
        const std::string row = "(" + marks(entity.attributes().size()) + ")";
        sql += " (" + cols + ") VALUES " + row;
        for (std::size_t i = 1; i < n; ++i) sql += ", " + row;
      }
    }
    return sql;
  }

  // Rows of the entity from this one on were inserted by this transaction
  // since it last removed any (keys only grow), so they are there; none is
  // known when nothing was inserted since.
  std::int64_t firstInserted(const EntityDescription& entity) const {
    auto it = firstInserted_.find(entity.indexInModel());
    // No real key reaches this value, so comparing with >= fails for each of them.
    return it == firstInserted_.end() ? std::numeric_limits<std::int64_t>::max() : it->second;
  }

  // One statement, rebound and stepped for each pair.
  bool runPairs(const std::string& sql, const std::vector<std::pair<std::int64_t, std::int64_t>>& pairs,
                const std::string& what, ErrorPtr* error) {
    if (pairs.empty()) return true;
    int rc = SQLITE_OK;
    Statement stmt(store_->prepare(sql, &rc));
    if (!stmt) return failed(rc, what, error);
    for (const auto& [a, b] : pairs) {
      stmt.bind(1, a);
      stmt.bind(2, b);
      if (sqlite3_step(stmt.get()) != SQLITE_DONE) return failed(sqlite3_extended_errcode(store_->db()), what, error);
      // SQLite refuses to bind to a statement that has been stepped and not reset, so this has to
      // come before the next pair.
      sqlite3_reset(stmt.get());
    }
    return true;
  }

  // `head` + "?, ..." + `tail` for each group of rows, bound and given to
  // `step` (which answers SQLite's last result code).
  template <class Step>
  bool forGroups(const std::string& head, const char* tail, const std::vector<std::int64_t>& rows,
                 const std::string& what, ErrorPtr* error, Step&& step) {
    // No rows means no statement and success. The step callback must not prepare anything, because
    // that could empty the cache and finalize the statement it is using.
    for (std::size_t at = 0; at < rows.size(); at += kRowsPerStatement) {
      const std::size_t n = std::min(kRowsPerStatement, rows.size() - at);
      int rc = SQLITE_OK;
      Statement stmt(store_->prepare(head + marks(groupWidth(n)) + tail, &rc));
      if (!stmt) return failed(rc, what, error);
      bindGroup(stmt.get(), rows, at, n);
      // The callback has to run the statement to its end; any last code other than SQLITE_DONE
      // counts as a failure.
      if (step(stmt.get()) != SQLITE_DONE) return failed(sqlite3_extended_errcode(store_->db()), what, error);
    }
    return true;
  }

  bool deleteGroups(const std::string& head, const std::vector<std::int64_t>& rows, const std::string& what,
                    ErrorPtr* error) {
    return forGroups(head, ")", rows, what, error, [](sqlite3_stmt* stmt) { return sqlite3_step(stmt); });
  }

  // Records the entity once, before its SQL runs, so a count may go up although nothing changed in
  // the end. That costs readers a needless refresh, whereas a missed count would leave them with
  // old rows.
  void touched(const EntityDescription& entity) {
    if (std::find(touched_.begin(), touched_.end(), &entity) == touched_.end()) touched_.push_back(&entity);
  }

  // Declared before lock_ so that it is destroyed after it: the mutex lives in the store, and if
  // this is the last reference, the store's destructor locks that mutex again in close().
  std::shared_ptr<SQLiteStore> store_;
  std::unique_lock<std::mutex> lock_;
  bool done_ = false;
  std::vector<const EntityDescription*> touched_;  // entities whose rows this save changes
  // Rows removed so far in this transaction, which removeAll uses to skip repeats.
  std::vector<std::unordered_set<std::int64_t>> removed_;  // by entity
  std::map<std::pair<std::size_t, std::size_t>, std::string> insertText_;  // by entity and rows
  // Lowest key inserted since the last removal; no entry when there is none.
  std::map<std::size_t, std::int64_t> firstInserted_;                      // by entity
};

std::unique_ptr<WriteTransaction> SQLiteStore::beginWrite(ErrorPtr* error) {
  std::unique_lock lock(mutex_);
  // exec needs a connection, so a store that is not open is refused before BEGIN.
  if (!db_) {
    base::setError(error, makeRecordsError(kPersistentStoreSaveError, "The store is not open"));
    return nullptr;
  }
  // Taking the write lock up front: a transaction that starts as a reader
  // and upgrades later can fail at once instead of waiting its turn.
  int rc = exec("BEGIN IMMEDIATE");
  if (rc != SQLITE_OK) {
    base::setError(error, this->error(kSQLiteError, rc, "Cannot start saving"));
    return nullptr;
  }
  // The lock moves into the transaction, so the store stays locked after this function returns. On
  // the failure paths above it is released here instead.
  return std::make_unique<SQLiteWriteTransaction>(shared_from_this(), std::move(lock));
}

}  // namespace

// Returns null with an error if the store cannot be opened; the half-opened store is then closed
// by its destructor. An empty path gives an in-memory store that lasts as long as the returned
// object.
std::shared_ptr<StoreBackend> openSQLiteStore(std::shared_ptr<const ManagedObjectModel> model, const std::string& path,
                                              const Dictionary& options, ErrorPtr* error) {
  auto store = std::make_shared<SQLiteStore>(std::move(model), path);
  if (!store->open(options, error)) return nullptr;
  return store;
}

}  // namespace platform::records::detail
