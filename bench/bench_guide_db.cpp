// The guide database with one day of guide for 300 channels (30-minute
// programmes, 14,400 rows):
// (1) writing the day through SQLiteStore::replaceProgramsForDate, every
//     row changed, against a bare prepared-statement delete and insert of
//     the same rows in one transaction, the two taken in turn (goal: 1.5
//     or less); the same day written again unchanged, as a refresh mostly
//     brings it, is shown too;
// (2) the programmes on air on all 300 channels at one time: the store's
//     on-air query (one index seek per channel) with its rows read into
//     dictionaries, against the same statement run bare on a kept
//     connection, its columns copied into plain values (goal: 1.25 times
//     or less: each row's fourteen keyed values, made in their place, cost
//     about a fifth more than the plain ones, the query itself being the
//     same; the two taken in turn).
// In (1) both sides open their own connection on each iteration, as the
// store's writes do. Nothing takes the store's console lines, as in a run whose console
// no one reads, so their texts are not built; BM_StoreReplaceDayPrinted
// writes the day with a sink that takes and drops them, to show what
// building them costs (the terminal is not measured).
#include <benchmark/benchmark.h>

#include "Goal.h"
#include "InTurn.h"
#include "RatioReporter.h"
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <unordered_map>

#include "channeldata/SQLiteStore.h"
#include "middleware/records/KLProgram.h"
#include "platform/base/Console.h"
#include "platform/base/Date.h"
#include "platform/base/FileUtil.h"
#include "platform/base/LogOutput.h"
#include "platform/base/Paths.h"

namespace {

using lumidor::KLProgram;
using lumidor::SQLiteStore;
using platform::base::Any;
using platform::base::Date;

constexpr int kChannels = 300;
constexpr int kFirstChannel = 1000;
constexpr double kDay = 1710028800.0;  // 2024-03-10 00:00 UTC
constexpr double kOnAirAt = kDay + 12 * 3600 + 600;
constexpr int kOnAirRounds = 2000;
constexpr int kWriteRounds = 15;

struct Guide {
  SQLiteStore::Programs programs;
  // The same programmes with other titles: writing it over `programs`
  // changes every row.
  SQLiteStore::Programs retitled;
  std::vector<Any> channelIds;
  std::string barePath;

  static std::shared_ptr<KLProgram> make(int c, int slot, const std::string& titled) {
    auto p = std::make_shared<KLProgram>();
    const double start = kDay + slot * 1800;
    p->setId(Any(static_cast<long long>(c) * 1000 + slot + 1));
    p->setChannelId(Any(kFirstChannel + c));
    p->setTitle("Programme " + std::to_string(slot) + " on \"channel\" " + std::to_string(c) + titled);
    p->setSubtitle(std::string("Episode ") + std::to_string(slot));
    p->setProgramDescription(std::string(
        "A programme description of about the length the middleware sends, with a few sentences about "
        "what happens in it and who is in it."));
    p->setDuration(1800);
    p->setStartDate(Date::fromTimeIntervalSince1970(start));
    p->setEndDate(Date::fromTimeIntervalSince1970(start + 1800));
    p->setCoverUrl("http://127.0.0.1:8080/images/programmes/" + std::to_string(c) + "/" + std::to_string(slot) +
                   ".jpg");
    p->setGenres({"Drama", "News"});
    p->setAgeRating(12);
    p->setSeriesUid("series-" + std::to_string(c));
    p->setIsRecordable(slot % 2 == 0);
    return p;
  }

  Guide() {
    for (int c = 0; c < kChannels; ++c) {
      channelIds.emplace_back(kFirstChannel + c);
      for (int slot = 0; slot < 48; ++slot) {
        programs.push_back(make(c, slot, ""));
        retitled.push_back(make(c, slot, " (again)"));
      }
    }
  }
};

Guide& guide() {
  static Guide* instance = new Guide();
  return *instance;
}

struct Row {
  std::int64_t id, channelId, duration, ageRating;
  std::string title, subtitle, description, coverUrl, seriesUid, genres;
  double start, end;
  int barred, recordable;
};

// The bare side reads plain rows made once, not the records.
const std::vector<Row>& bareRows() {
  static const std::vector<Row>* rows = [] {
    auto* out = new std::vector<Row>();
    for (const auto& p : guide().programs) {
      std::string genres;
      for (const auto& g : p->genres()) genres += (genres.empty() ? "" : ",") + g;
      out->push_back(Row{p->id().intValue(), p->channelId().intValue(), p->duration(), p->ageRating(), p->title(),
                         p->subtitle(), p->programDescription().value_or(""), p->coverUrl(), p->seriesUid(), genres,
                         p->startDate().timeIntervalSince1970(), p->endDate().timeIntervalSince1970(),
                         p->barred() ? 1 : 0, p->isRecordable() ? 1 : 0});
    }
    return out;
  }();
  return *rows;
}

void bindText(sqlite3_stmt* s, int i, const std::string& t) {
  sqlite3_bind_text(s, i, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
}

// Every row of the day changes on each write: the two versions of the day
// take turns.
void BM_StoreReplaceDay(benchmark::State& state) {
  const Date day = Date::fromTimeIntervalSince1970(kDay + 43200);
  bool retitled = false;
  for (auto _ : state) {
    retitled = !retitled;
    if (!SQLiteStore().replaceProgramsForDate(day, retitled ? guide().retitled : guide().programs)) {
      state.SkipWithError("replace failed");
      break;
    }
  }
  if (retitled) SQLiteStore().replaceProgramsForDate(day, guide().programs);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * guide().programs.size()));
}

// The day written again as it is stored, as a refresh mostly brings it.
void BM_StoreRefreshDay(benchmark::State& state) {
  const Date day = Date::fromTimeIntervalSince1970(kDay + 43200);
  for (auto _ : state) {
    if (!SQLiteStore().replaceProgramsForDate(day, guide().programs)) {
      state.SkipWithError("replace failed");
      break;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * guide().programs.size()));
}
BENCHMARK(BM_StoreRefreshDay)->Unit(benchmark::kMillisecond);

void BM_StoreReplaceDayPrinted(benchmark::State& state) {
  platform::base::Console::setSink([](std::string_view) {});
  BM_StoreReplaceDay(state);
  platform::base::Console::setSink({});
}
BENCHMARK(BM_StoreReplaceDayPrinted)->Unit(benchmark::kMillisecond);

// The day written bare: the day's rows deleted and inserted again through
// one prepared statement, in one transaction.
bool bareReplaceDay() {
  const auto& rows = bareRows();
  sqlite3* db = nullptr;
  sqlite3_open_v2(guide().barePath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  sqlite3_stmt* del = nullptr;
  sqlite3_prepare_v2(db, "DELETE FROM programs WHERE startDate BETWEEN ? AND ?", -1, &del, nullptr);
  sqlite3_bind_double(del, 1, kDay);
  sqlite3_bind_double(del, 2, kDay + 86399);
  sqlite3_step(del);
  sqlite3_finalize(del);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT OR IGNORE INTO programs (id, channelId, title, subtitle, description, duration, "
                     "startDate, endDate, coverUrl, barred, recordable, seriesUid, genres, ageRating) VALUES "
                     "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                     -1, &ins, nullptr);
  bool ok = true;
  for (const auto& r : rows) {
    sqlite3_bind_int64(ins, 1, r.id);
    sqlite3_bind_int64(ins, 2, r.channelId);
    bindText(ins, 3, r.title);
    bindText(ins, 4, r.subtitle);
    bindText(ins, 5, r.description);
    sqlite3_bind_int64(ins, 6, r.duration);
    sqlite3_bind_double(ins, 7, r.start);
    sqlite3_bind_double(ins, 8, r.end);
    bindText(ins, 9, r.coverUrl);
    sqlite3_bind_int(ins, 10, r.barred);
    sqlite3_bind_int(ins, 11, r.recordable);
    bindText(ins, 12, r.seriesUid);
    bindText(ins, 13, r.genres);
    sqlite3_bind_int64(ins, 14, r.ageRating);
    ok = ok && sqlite3_step(ins) == SQLITE_DONE;
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

// The store's write and the bare one, in turn: timed one after the other,
// each met other moments of the disk (the write-back of what ran before,
// the other side's syncs still being written) and the ratio of the two
// swung from 0.9 to 1.75. Each side does what it did timed alone: the
// store writes every row changed (the two versions of the day take turns),
// the bare side deletes the day and inserts it again.
struct DayWritesInTurn {
  lumidor::bench::InTurnTimes times;
  bool ok = true;
};

DayWritesInTurn timeDayWritesInTurn(int rounds) {
  const Date day = Date::fromTimeIntervalSince1970(kDay + 43200);
  bool retitled = false;
  auto store = [&] {
    retitled = !retitled;
    const auto started = std::chrono::steady_clock::now();
    const bool ok = SQLiteStore().replaceProgramsForDate(day, retitled ? guide().retitled : guide().programs);
    return ok ? lumidor::bench::microsecondsSince(started) : -1.0;
  };
  auto bare = [] {
    const auto started = std::chrono::steady_clock::now();
    return bareReplaceDay() ? lumidor::bench::microsecondsSince(started) : -1.0;
  };
  DayWritesInTurn out;
  out.times = lumidor::bench::timeStepsInTurn(store, bare, rounds, 2);
  out.ok = out.times.rounds > 0;
  // The store holds the day as it was before.
  if (retitled) SQLiteStore().replaceProgramsForDate(day, guide().programs);
  return out;
}

// The store's on-air query for the 300 channels, each row read into a
// dictionary as the guide reads it.
bool storeOnAir() {
  static const Date at = Date::fromTimeIntervalSince1970(kOnAirAt);
  auto rows = SQLiteStore().queryForProgramsOnAirWithChannelIds(guide().channelIds, at);
  std::size_t found = 0;
  if (rows) {
    for (const auto& row : *rows) found += row["channelId"].intValue() >= kFirstChannel;
  }
  return found == kChannels;
}

// The floor of the same question: the store's own statement (for each
// channel asked, one seek of the channel-and-start index to its latest
// start), run bare on a connection kept open with the store's page and
// locking settings, as the store keeps its reading connection, the same columns
// copied into plain values.
class BareOnAir {
 public:
  bool open(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
      return false;
    sqlite3_exec(db_, "PRAGMA mmap_size=1073741824; PRAGMA cache_size=-32768", nullptr, nullptr, nullptr);
    for (int c = 0; c < kChannels; ++c) asked_ += (c ? "," : "[") + std::to_string(kFirstChannel + c);
    asked_ += "]";
    return sqlite3_prepare_v2(
               db_,
               "SELECT id, channelId, title, subtitle, description, duration, startDate, endDate, coverUrl, genres, "
               "ageRating, seriesUid, barred, recordable FROM (SELECT value AS asked FROM json_each(?1)) AS wanted "
               "CROSS JOIN programs ON programs.id = (SELECT id FROM programs AS latest WHERE latest.channelId = "
               "wanted.asked AND latest.startDate <= ?2 ORDER BY latest.startDate DESC LIMIT 1) WHERE endDate > ?2",
               -1, &latest_, nullptr) == SQLITE_OK;
  }
  bool operator()() {
    std::vector<Read> rows;
    rows.reserve(kChannels);
    sqlite3_bind_text(latest_, 1, asked_.data(), static_cast<int>(asked_.size()), SQLITE_STATIC);
    sqlite3_bind_double(latest_, 2, kOnAirAt);
    while (sqlite3_step(latest_) == SQLITE_ROW) {
      rows.push_back(Read{sqlite3_column_int64(latest_, 0), sqlite3_column_int64(latest_, 1), text(2), text(3), text(4),
                          sqlite3_column_int64(latest_, 5), sqlite3_column_double(latest_, 6),
                          sqlite3_column_double(latest_, 7), text(8), text(9), sqlite3_column_int64(latest_, 10),
                          text(11), static_cast<int>(sqlite3_column_int64(latest_, 12)),
                          static_cast<int>(sqlite3_column_int64(latest_, 13))});
    }
    sqlite3_reset(latest_);
    benchmark::DoNotOptimize(rows.data());
    return rows.size() == kChannels;
  }

 private:
  // A row's columns in the order they are selected.
  struct Read {
    std::int64_t id, channelId;
    std::string title, subtitle, description;
    std::int64_t duration;
    double start, end;
    std::string coverUrl, genres;
    std::int64_t ageRating;
    std::string seriesUid;
    int barred, recordable;
  };
  std::string text(int column) const {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(latest_, column));
    return bytes ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(latest_, column))) : std::string();
  }
  sqlite3* db_ = nullptr;
  sqlite3_stmt* latest_ = nullptr;
  std::string asked_;  // the channel ids, as a JSON array
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  // A home of its own, with the working copy and a bare copy of the template.
  std::string home = (std::filesystem::temp_directory_path() / "lumidor-bench-XXXXXX").string();
  if (!mkdtemp(home.data())) return 1;
  setenv("LUMIDOR_HOME", home.c_str(), 1);
  platform::base::LogOutput::discard();
  SQLiteStore store;
  guide().barePath = platform::base::Paths::documents() + "/bare.sqlite3";
  if (!store.dbPath() || !platform::base::FileUtil::copyItem(*store.dbPath(), guide().barePath)) {
    std::fprintf(stderr, "no template database\n");
    return 1;
  }
  // Both files hold the day before anything is timed.
  store.replaceProgramsForDate(Date::fromTimeIntervalSince1970(kDay), guide().programs);
  if (!bareReplaceDay()) {
    std::fprintf(stderr, "the bare copy could not be written\n");
    return 1;
  }

  lumidor::bench::RatioReporter reporter(lumidor::bench::RatioReporter::Clock::Real);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto timeOf = [&reporter](const std::string& name) {
    for (const std::string& key : {name + "_median", name}) {
      if (auto it = reporter.times.find(key); it != reporter.times.end()) return it->second;
    }
    return 0.0;
  };
  const auto writes = timeDayWritesInTurn(kWriteRounds);
  if (!writes.ok) std::fprintf(stderr, "a day could not be written\n");
  const double storeWrite = writes.times.first / 1000.0, bareWrite = writes.times.second / 1000.0;
  const double printedWrite = timeOf("BM_StoreReplaceDayPrinted");
  const double refreshWrite = timeOf("BM_StoreRefreshDay");
  std::printf("%zu programmes on %d channels\n", guide().programs.size(), kChannels);
  std::printf("write a day: store %.1f ms, bare %.1f ms (medians of %d rounds taken in turn)\n", storeWrite,
              bareWrite, writes.times.rounds);
  std::printf("write a day again as it is stored: store %.1f ms\n", refreshWrite);
  if (storeWrite > 0 && printedWrite > 0) {
    std::printf("write a day with its console texts built: %.1f ms (+%.0f%%)\n", printedWrite,
                (printedWrite / storeWrite - 1) * 100);
  }
  using lumidor::bench::reportGoal;
  using lumidor::bench::Want;
  reportGoal("guide day write / bare prepared insert", bareWrite > 0 ? storeWrite / bareWrite : 0, Want::AtMost, 1.5);
  // Taken in turn, round after round: beside other work a sub-millisecond
  // figure timed alone swung by half from one run to the next.
  BareOnAir bareOnAir;
  lumidor::bench::InTurnTimes onAir;
  if (bareOnAir.open(guide().barePath)) {
    onAir = lumidor::bench::timeInTurn(storeOnAir, std::ref(bareOnAir), kOnAirRounds);
  }
  std::printf("on air for %d channels: store %.0f us, bare %.0f us (medians of %d rounds taken in turn)\n", kChannels,
              onAir.first, onAir.second, onAir.rounds);
  reportGoal("programmes on air for 300 channels / the bare query", onAir.ratio(), Want::AtMost, 1.25);
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  benchmark::Shutdown();
  return 0;
}
