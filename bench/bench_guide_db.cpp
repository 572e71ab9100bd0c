// The guide database with one day of guide for 300 channels (30-minute
// programmes, 14,400 rows):
// (1) writing the day through SQLiteStore::replaceProgramsForDate, every
//     row changed, against a bare prepared-statement delete and insert of
//     the same rows in one transaction (goal: 1.5 or less); the same day
//     written again unchanged, as a refresh mostly brings it, is shown too;
// (2) the programmes on air on all 300 channels at one time: the store's
//     on-air query (one index seek per channel), against one bare SQL query
//     over the day for the programmes on air (goal: under a millisecond).
// Both sides open their own connection on each iteration, as the store
// does. Nothing takes the store's console lines, as in a run whose console
// no one reads, so their texts are not built; BM_StoreReplaceDayPrinted
// writes the day with a sink that takes and drops them, to show what
// building them costs (the terminal is not measured).
#include <benchmark/benchmark.h>

#include "Goal.h"
#include "RatioReporter.h"
#include <sqlite3.h>
#include <stdlib.h>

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
BENCHMARK(BM_StoreReplaceDay)->Unit(benchmark::kMillisecond);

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

void BM_BareReplaceDay(benchmark::State& state) {
  const auto& rows = bareRows();
  for (auto _ : state) {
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
    if (!ok) {
      state.SkipWithError("bare insert failed");
      break;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * rows.size()));
}
BENCHMARK(BM_BareReplaceDay)->Unit(benchmark::kMillisecond);

void BM_StoreOnAir(benchmark::State& state) {
  const Date at = Date::fromTimeIntervalSince1970(kOnAirAt);
  for (auto _ : state) {
    auto rows = SQLiteStore().queryForProgramsOnAirWithChannelIds(guide().channelIds, at);
    std::unordered_map<std::int64_t, std::int64_t> onAir;  // channel -> programme
    if (rows) {
      for (const auto& row : *rows) onAir[row["channelId"].intValue()] = row["id"].intValue();
    }
    if (onAir.size() != kChannels) {
      state.SkipWithError("programmes on air missing");
      break;
    }
    benchmark::DoNotOptimize(onAir);
  }
}
BENCHMARK(BM_StoreOnAir)
    ->Repetitions(lumidor::bench::kGoalRepetitions)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

// The same question asked of the file with one bare query over the day.
void BM_BareOnAir(benchmark::State& state) {
  std::string sql = "SELECT id, channelId FROM programs WHERE channelId IN (";
  for (int c = 0; c < kChannels; ++c) sql += (c ? ",?" : "?");
  sql += ") AND startDate BETWEEN ? AND ? AND endDate > ?";
  for (auto _ : state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(guide().barePath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
    for (int c = 0; c < kChannels; ++c) sqlite3_bind_int64(s, c + 1, kFirstChannel + c);
    sqlite3_bind_double(s, kChannels + 1, kDay);
    sqlite3_bind_double(s, kChannels + 2, kOnAirAt);
    sqlite3_bind_double(s, kChannels + 3, kOnAirAt);
    std::unordered_map<std::int64_t, std::int64_t> onAir;
    while (sqlite3_step(s) == SQLITE_ROW) onAir[sqlite3_column_int64(s, 1)] = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    sqlite3_close(db);
    if (onAir.size() != kChannels) {
      state.SkipWithError("programmes on air missing");
      break;
    }
    benchmark::DoNotOptimize(onAir);
  }
}
BENCHMARK(BM_BareOnAir)
    ->Repetitions(lumidor::bench::kGoalRepetitions)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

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
  bareRows();
  // Both files hold the day before anything is timed.
  store.replaceProgramsForDate(Date::fromTimeIntervalSince1970(kDay), guide().programs);

  lumidor::bench::RatioReporter reporter(lumidor::bench::RatioReporter::Clock::Real);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto timeOf = [&reporter](const std::string& name) {
    for (const std::string& key : {name + "_median", name}) {
      if (auto it = reporter.times.find(key); it != reporter.times.end()) return it->second;
    }
    return 0.0;
  };
  const double storeWrite = timeOf("BM_StoreReplaceDay"), bareWrite = timeOf("BM_BareReplaceDay");
  const double storeOnAir = timeOf("BM_StoreOnAir"), bareOnAir = timeOf("BM_BareOnAir");
  const double printedWrite = timeOf("BM_StoreReplaceDayPrinted");
  const double refreshWrite = timeOf("BM_StoreRefreshDay");
  std::printf("%zu programmes on %d channels\n", guide().programs.size(), kChannels);
  std::printf("write a day: store %.1f ms, bare %.1f ms\n", storeWrite, bareWrite);
  std::printf("write a day again as it is stored: store %.1f ms\n", refreshWrite);
  if (storeWrite > 0 && printedWrite > 0) {
    std::printf("write a day with its console texts built: %.1f ms (+%.0f%%)\n", printedWrite,
                (printedWrite / storeWrite - 1) * 100);
  }
  std::printf("on air for %d channels: store %.0f us, bare %.0f us\n", kChannels, storeOnAir, bareOnAir);
  using lumidor::bench::reportGoal;
  using lumidor::bench::Want;
  reportGoal("guide day write / bare prepared insert", bareWrite > 0 ? storeWrite / bareWrite : 0, Want::AtMost, 1.5);
  reportGoal("programmes on air for 300 channels", storeOnAir, Want::Below, 1000, " us");
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  benchmark::Shutdown();
  return 0;
}
