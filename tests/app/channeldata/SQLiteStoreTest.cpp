// The guide database: batches, quotes and injection, 64-bit values, the day
// window, purge, version switch, a missing Documents folder, a failed
// template copy, the all-or-nothing replacement of a day and updates.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/core/ConsoleCapture.h"
#include "channeldata/SQLiteStore.h"
#include "middleware/records/KLProgram.h"
#include "platform/base/Clock.h"
#include "platform/base/FileUtil.h"
#include "platform/base/Paths.h"
#include "platform/base/ScopedEnv.h"
#include "platform/foundation/TimeZone.h"
#include "support/SourceTree.h"

namespace lumidor {
namespace {

namespace fs = std::filesystem;
using platform::base::Any;
using platform::base::Date;
using platform::base::Dictionary;
using platform::base::FileUtil;
using platform::base::Paths;

// 2024-03-10 00:00:00 UTC.
constexpr double kDay = 1710028800.0;

KLProgramPtr program(std::int64_t id, double start, std::string title = "Title", std::int64_t channelId = 7) {
  auto p = std::make_shared<KLProgram>();
  p->setId(Any(id));
  p->setChannelId(Any(channelId));
  p->setTitle(std::move(title));
  p->setDuration(1800);
  p->setStartDate(Date::fromTimeIntervalSince1970(start));
  p->setEndDate(Date::fromTimeIntervalSince1970(start + 1800));
  return p;
}

std::vector<std::int64_t> ids(const std::optional<SQLiteStore::Rows>& rows) {
  std::vector<std::int64_t> out;
  if (rows) {
    for (const auto& row : *rows) out.push_back(row["id"].intValue());
  }
  return out;
}

std::string templatePath() { return lumidor_test::sourcePath("resources/kolvaneSQLite.sqlite3"); }

class SQLiteStoreTest : public ::testing::Test {
 protected:
  // The homes and resources a test points the store at are put back after it.
  platform::testenv::ScopedEnv env_;

  void TearDown() override {
    platform::base::Clock::setCurrent(nullptr);
    platform::foundation::TimeZone::setDefault(std::nullopt);
  }

  // A resources folder of its own with the given short version and, unless
  // told otherwise, the built template.
  std::string resources(const std::string& version, bool withTemplate = true) {
    std::string dir = Paths::join(Paths::home(), "resources-" + version);
    fs::create_directories(dir);
    FileUtil::writeFileAtomically(Paths::join(dir, "Info.json"),
                                  R"({"CFBundleShortVersionString" : ")" + version + R"("})");
    if (withTemplate) fs::copy_file(templatePath(), Paths::join(dir, "kolvaneSQLite.sqlite3"));
    env_.set("LUMIDOR_RESOURCES", dir.c_str());
    return dir;
  }

  // Runs SQL on the working copy beside the store (triggers that make
  // inserts fail, row counts).
  void exec(const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(SQLiteStore().dbFinalPath().value().c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
  }
  void failInsertsTitled(const std::string& title) {
    exec("CREATE TRIGGER fail_insert BEFORE INSERT ON programs WHEN NEW.title = '" + title +
         "' BEGIN SELECT RAISE(ABORT, 'refused'); END");
  }
  // Every row of the programmes (those `where` picks), each column's type and text.
  std::vector<std::string> dump(const std::string& where = "") {
    sqlite3* db = nullptr;
    sqlite3_open(SQLiteStore().dbFinalPath().value().c_str(), &db);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, ("SELECT * FROM programs " + where + " ORDER BY id").c_str(), -1, &statement, nullptr);
    std::vector<std::string> rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      std::string row;
      for (int c = 0; c < sqlite3_column_count(statement); ++c) {
        const unsigned char* text = sqlite3_column_text(statement, c);
        row += std::to_string(sqlite3_column_type(statement, c)) + ":" +
               (text ? reinterpret_cast<const char*>(text) : "NULL") + "|";
      }
      rows.push_back(row);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
  }
  std::int64_t rowCount() {
    sqlite3* db = nullptr;
    sqlite3_open(SQLiteStore().dbFinalPath().value().c_str(), &db);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM programs", -1, &statement, nullptr);
    std::int64_t count = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return count;
  }
};

TEST_F(SQLiteStoreTest, ConstructionCopiesTheTemplateOnceAndNamesItByVersion) {
  resources("2.3.1");
  testing::ConsoleCapture console;
  SQLiteStore store;
  EXPECT_EQ(store.dbRootName(), "kolvaneSQLite");
  EXPECT_EQ(store.insertingRecordsBatchSize(), 500);
  EXPECT_EQ(store.dbFileName(), "kolvaneSQLite-v-2-3-1");
  EXPECT_EQ(store.dbFinalPath(), Paths::documents() + "/kolvaneSQLite-v-2-3-1");
  EXPECT_TRUE(store.dbPath().has_value());
  EXPECT_TRUE(console.contains("DB not existing, let's copy template over to .DocumentDirectory"));
  EXPECT_TRUE(console.contains("Successfully copied templateDB to user's documents path:"));
  EXPECT_EQ(console.lines().back(), "Using db: " + *store.dbFinalPath());

  testing::ConsoleCapture again;
  SQLiteStore second;
  EXPECT_FALSE(again.contains("DB not existing"));
  EXPECT_TRUE(again.contains("Using db: "));
}

TEST_F(SQLiteStoreTest, EmptyInsertAnswersNoAndRunsNothing) {
  testing::ConsoleCapture console;
  EXPECT_FALSE(SQLiteStore().insertPrograms({}));
  EXPECT_FALSE(console.contains("inserting programs was"));
}

// 1001 programmes go in batches of 500, 500 and 1; the answer is the last
// batch's, and a failed batch loses only its own rows.
TEST_F(SQLiteStoreTest, InsertGoesInBatchesAnsweringTheLast) {
  struct Case {
    const char* name;
    int failingIndex;  // programme whose insert fails, -1 for none
    bool answer;
    std::int64_t rows;
  };
  const Case cases[] = {
      {"all succeed", -1, true, 1001},
      {"first batch fails", 10, true, 501},
      {"second batch fails", 999, true, 501},
      {"last batch fails", 1000, false, 1000},
  };
  const std::string home = Paths::home();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    env_.set("LUMIDOR_HOME", Paths::join(home, c.name).c_str());
    SQLiteStore::Programs programs;
    for (int i = 0; i < 1001; ++i) programs.push_back(program(i + 1, kDay + i * 60, i == c.failingIndex ? "boom" : "ok"));
    failInsertsTitled("boom");
    testing::ConsoleCapture console;
    EXPECT_EQ(SQLiteStore().insertPrograms(programs), c.answer);
    EXPECT_EQ(console.count("INSERT OR IGNORE INTO programs (id, channelId, title"), 3u);
    EXPECT_EQ(console.count("inserting programs was: "), 3u);
    EXPECT_EQ(console.count("Failed to insert records. Error: refused"), c.failingIndex < 0 ? 0u : 1u);
    EXPECT_EQ(rowCount(), c.rows);
  }
}

TEST_F(SQLiteStoreTest, AStoredIdKeepsItsRow) {
  ASSERT_TRUE(SQLiteStore().insertPrograms({program(1, kDay, "First")}));
  EXPECT_TRUE(SQLiteStore().insertPrograms({program(1, kDay + 60, "Second"), program(2, kDay, "Other")}));
  auto rows = SQLiteStore().queryForProgramIds({Any(1), Any(2)});
  ASSERT_EQ(ids(rows), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ((*rows)[0]["title"].stringValue(), "First");
  EXPECT_EQ((*rows)[0]["start"].intValue(), static_cast<std::int64_t>(kDay));
}

// Quotes in any text neither break the batch nor run as SQL.
TEST_F(SQLiteStoreTest, QuotesAndSqlLookingTextsRoundTrip) {
  auto quoted = program(1, kDay, R"(He said "hi" and 'bye')");
  quoted->setSubtitle(std::string(R"(sub "title")"));
  quoted->setProgramDescription(std::string(R"(it's "x"); DROP TABLE programs; --)"));
  quoted->setCoverUrl(R"(http://img/"a".jpg)");
  quoted->setSeriesUid(R"(s"1)");
  quoted->setGenres({R"(Dra"ma)", "News"});
  ASSERT_TRUE(SQLiteStore().insertPrograms({quoted, program(2, kDay + 60)}));

  auto rows = SQLiteStore().queryForProgramIds({Any(1)});
  ASSERT_EQ(ids(rows), std::vector<std::int64_t>{1});
  const Dictionary& row = (*rows)[0];
  EXPECT_EQ(row["title"].stringValue(), "He said 'hi' and 'bye'");
  EXPECT_EQ(row["subtitle"].stringValue(), R"(sub "title")");
  EXPECT_EQ(row["description"].stringValue(), R"(it's "x"); DROP TABLE programs; --)");
  EXPECT_EQ(row["imageUrl"].stringValue(), R"(http://img/"a".jpg)");
  EXPECT_EQ(row["seriesId"].stringValue(), R"(s"1)");
  EXPECT_EQ(row["genres"], Any(platform::base::Array{Any(R"(Dra"ma)"), Any("News")}));
  EXPECT_EQ(rowCount(), 2);
}

TEST_F(SQLiteStoreTest, RowsCarryEveryKeyAndAnEmptyGenreWithoutGenres) {
  auto p = program(5, kDay + 3600, "Film", 9);
  p->setAgeRating(12);
  p->setBarred(true);
  p->setIsRecordable(true);
  auto plain = program(6, kDay + 7200, "Plain", 9);
  ASSERT_TRUE(SQLiteStore().insertPrograms({p, plain}));

  auto rows = SQLiteStore().queryForProgramsWithChannelIds({Any(9)}, Date::fromTimeIntervalSince1970(kDay));
  ASSERT_EQ(ids(rows), (std::vector<std::int64_t>{5, 6}));
  const Dictionary& row = (*rows)[0];
  EXPECT_EQ(row.keys(), (std::vector<std::string>{"id", "channelId", "title", "subtitle", "description", "duration",
                                                  "start", "end", "imageUrl", "genres", "ageRating", "seriesId",
                                                  "barred", "recordable"}));
  EXPECT_EQ(row["channelId"].intValue(), 9);
  EXPECT_EQ(row["duration"].intValue(), 1800);
  EXPECT_EQ(row["end"].intValue(), static_cast<std::int64_t>(kDay + 3600 + 1800));
  EXPECT_EQ(row["ageRating"].intValue(), 12);
  EXPECT_EQ(row["barred"].intValue(), 1);
  EXPECT_EQ(row["recordable"].intValue(), 1);
  EXPECT_EQ(row["description"].stringValue(), "");
  EXPECT_EQ((*rows)[1]["barred"].intValue(), 0);
  EXPECT_EQ((*rows)[1]["recordable"].intValue(), 0);
  EXPECT_EQ((*rows)[1]["genres"], Any(platform::base::Array{Any("")}));
}

TEST_F(SQLiteStoreTest, IdsAboveTwoToTheThirtyOneAndDatesAfter2038) {
  const std::int64_t id = (std::int64_t{1} << 33) + 5;
  const std::int64_t channel = (std::int64_t{1} << 32) + 7;
  const double start = 2200000000.0;  // 2039-09-19
  ASSERT_TRUE(SQLiteStore().insertPrograms({program(id, start, "Late", channel)}));

  auto byId = SQLiteStore().queryForProgramIds({Any(id)});
  ASSERT_EQ(ids(byId), std::vector<std::int64_t>{id});
  EXPECT_EQ((*byId)[0]["channelId"].intValue(), channel);
  EXPECT_EQ((*byId)[0]["start"].intValue(), 2200000000);
  EXPECT_EQ((*byId)[0]["end"].intValue(), 2200001800);
  auto byChannel = SQLiteStore().queryForProgramsWithChannelIds({Any(channel)}, Date::fromTimeIntervalSince1970(start));
  EXPECT_EQ(ids(byChannel), std::vector<std::int64_t>{id});
}

TEST_F(SQLiteStoreTest, UnmatchedIdsAnswerAnEmptyList) {
  auto rows = SQLiteStore().queryForProgramIds({Any(404)});
  ASSERT_TRUE(rows.has_value());
  EXPECT_TRUE(rows->empty());
  rows = SQLiteStore().queryForProgramsWithChannelIds({Any(404)}, Date::fromTimeIntervalSince1970(kDay));
  ASSERT_TRUE(rows.has_value());
  EXPECT_TRUE(rows->empty());
}

TEST_F(SQLiteStoreTest, OnAirAnswersTheRunningProgrammeOfEachChannelInChannelOrder) {
  // Channel 1: two programmes, the later on air; channel 2: its only
  // programme ended before; channel 3: starts exactly then; channel 4:
  // starts only later.
  ASSERT_TRUE(SQLiteStore().insertPrograms({program(10, kDay, "ok", 1), program(11, kDay + 1800, "ok", 1),
                                            program(20, kDay - 3600, "ok", 2), program(30, kDay + 2000, "ok", 3),
                                            program(40, kDay + 5000, "ok", 4)}));
  const Date at = Date::fromTimeIntervalSince1970(kDay + 2000);
  auto rows = SQLiteStore().queryForProgramsOnAirWithChannelIds({Any(3), Any(4), Any(2), Any(1), Any(3)}, at);
  EXPECT_EQ(ids(rows), (std::vector<std::int64_t>{30, 11})) << "each channel once, in the order asked";

  // A programme has ended at its end second.
  rows = SQLiteStore().queryForProgramsOnAirWithChannelIds({Any(1)}, Date::fromTimeIntervalSince1970(kDay + 3600));
  EXPECT_TRUE(ids(rows).empty());
}

// However the channels are asked (rising, with repeats side by side or
// apart), each comes once, where it is first named.
TEST_F(SQLiteStoreTest, OnAirNamesEachAskedChannelOnceWhereItFirstComes) {
  ASSERT_TRUE(SQLiteStore().insertPrograms({program(10, kDay, "ok", 1), program(20, kDay, "ok", 2),
                                            program(30, kDay, "ok", 3), program(40, kDay, "ok", 4)}));
  const Date at = Date::fromTimeIntervalSince1970(kDay + 60);
  const struct {
    std::vector<std::int64_t> asked;
    std::vector<std::int64_t> found;
  } cases[] = {
      {{1, 2, 3, 4}, {10, 20, 30, 40}},
      {{1, 1, 2}, {10, 20}},
      {{2, 3, 3}, {20, 30}},
      {{4, 2, 4, 1}, {40, 20, 10}},
      {{3, 1, 2, 3, 1}, {30, 10, 20}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    std::vector<Any> asked(c.asked.begin(), c.asked.end());
    EXPECT_EQ(ids(SQLiteStore().queryForProgramsOnAirWithChannelIds(asked, at)), c.found)
        << "asked " << ::testing::PrintToString(c.asked);
  }
}

// An on-air row holds every key in its order, each value of its own kind
// (numbers as integers, texts as texts whether short or long).
TEST_F(SQLiteStoreTest, OnAirRowHoldsEachValueOfItsKind) {
  using platform::base::Array;
  using Kind = Any::Kind;
  auto p = program(55, kDay, "A title well past fifteen letters", 9);
  p->setSubtitle(std::string("Short"));
  p->setProgramDescription(std::string("A description of a few words, long enough to be kept apart."));
  p->setCoverUrl("http://127.0.0.1:8080/images/55.jpg");
  p->setGenres({"Drama", "News"});
  p->setAgeRating(12);
  p->setSeriesUid("series-9");
  p->setBarred(true);
  p->setIsRecordable(true);
  ASSERT_TRUE(SQLiteStore().insertPrograms({p}));
  auto rows = SQLiteStore().queryForProgramsOnAirWithChannelIds({Any(9)}, Date::fromTimeIntervalSince1970(kDay + 60));
  ASSERT_EQ(ids(rows), std::vector<std::int64_t>{55});
  const std::vector<std::pair<std::string, Any>> expected = {
      {"id", Any(55)},
      {"channelId", Any(9)},
      {"title", Any("A title well past fifteen letters")},
      {"subtitle", Any("Short")},
      {"description", Any("A description of a few words, long enough to be kept apart.")},
      {"duration", Any(1800)},
      {"start", Any(static_cast<std::int64_t>(kDay))},
      {"end", Any(static_cast<std::int64_t>(kDay + 1800))},
      {"imageUrl", Any("http://127.0.0.1:8080/images/55.jpg")},
      {"genres", Any(Array{Any("Drama"), Any("News")})},
      {"ageRating", Any(12)},
      {"seriesId", Any("series-9")},
      {"barred", Any(1)},
      {"recordable", Any(1)},
  };
  const Dictionary& row = (*rows)[0];
  ASSERT_EQ(row.size(), expected.size());
  auto entry = row.begin();
  for (const auto& [key, value] : expected) {
    EXPECT_EQ(entry->first, key);
    EXPECT_EQ(entry->second.kind(), value.kind()) << key;
    EXPECT_EQ(entry->second, value) << key;
    ++entry;
  }
  EXPECT_EQ(row["genres"][0].kind(), Kind::String);
}

// Rows read one after another each carry their own genres, whether the
// row before had the same, others or none.
TEST_F(SQLiteStoreTest, OnAirRowsEachCarryTheirOwnGenres) {
  using platform::base::Array;
  const std::vector<std::vector<std::string>> genres = {{"Drama", "News"}, {"Drama", "News"}, {"Sport"}, {}, {"Drama", "News"}};
  SQLiteStore::Programs programs;
  std::vector<Any> asked;
  for (std::size_t c = 0; c < genres.size(); ++c) {
    auto p = program(static_cast<std::int64_t>(100 + c), kDay, "ok", static_cast<std::int64_t>(c + 1));
    p->setGenres(genres[c]);
    programs.push_back(p);
    asked.push_back(Any(static_cast<std::int64_t>(c + 1)));
  }
  ASSERT_TRUE(SQLiteStore().insertPrograms(programs));
  auto rows = SQLiteStore().queryForProgramsOnAirWithChannelIds(asked, Date::fromTimeIntervalSince1970(kDay + 60));
  ASSERT_EQ(ids(rows), (std::vector<std::int64_t>{100, 101, 102, 103, 104}));
  const std::vector<Any> expected = {Any(Array{Any("Drama"), Any("News")}), Any(Array{Any("Drama"), Any("News")}),
                                     Any(Array{Any("Sport")}), Any(Array{Any("")}),
                                     Any(Array{Any("Drama"), Any("News")})};
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ((*rows)[i]["genres"], expected[i]) << "row " << i;
}

TEST_F(SQLiteStoreTest, ManyIdsAreAllFoundInStartOrder) {
  SQLiteStore::Programs programs;
  std::vector<Any> wanted;
  for (int i = 0; i < 1200; ++i) {
    programs.push_back(program(5000 - i, kDay + i, "ok", i));
    wanted.push_back(Any(5000 - i));
  }
  wanted.push_back(Any(5000));  // twice: still one row
  ASSERT_TRUE(SQLiteStore().insertPrograms(programs));
  auto rows = SQLiteStore().queryForProgramIds(wanted);
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->size(), 1200u);
  for (std::size_t i = 0; i < rows->size(); ++i) EXPECT_EQ((*rows)[i]["start"].intValue(), static_cast<std::int64_t>(kDay + i));
}

// The day window is the whole UTC day of the date, whatever the device's
// time zone: starts from 00:00:00 to 23:59:59 UTC are in, the last second
// of the day before is not.
TEST_F(SQLiteStoreTest, DayWindowCoversTheWholeUtcDayInAnyZone) {
  const double early = kDay, afterOneFortyFive = kDay + 6335, last = kDay + 86399, dayBefore = kDay - 1;
  ASSERT_TRUE(SQLiteStore().insertPrograms(
      {program(1, early), program(2, afterOneFortyFive), program(3, last), program(4, dayBefore)}));
  for (const char* zone : {"Pacific/Kiritimati", "America/Los_Angeles"}) {
    SCOPED_TRACE(zone);
    platform::foundation::TimeZone::setDefault(platform::foundation::TimeZone::named(zone));
    for (double at : {kDay, kDay + 43200, kDay + 86399}) {
      auto rows = SQLiteStore().queryForProgramsWithChannelIds({Any(7)}, Date::fromTimeIntervalSince1970(at));
      EXPECT_EQ(ids(rows), (std::vector<std::int64_t>{1, 2, 3}));
    }
    auto before = SQLiteStore().queryForProgramsWithChannelIds({Any(7)}, Date::fromTimeIntervalSince1970(kDay - 3600));
    EXPECT_EQ(ids(before), std::vector<std::int64_t>{4});
  }
  auto window = SQLiteStore::dayWindow(Date::fromTimeIntervalSince1970(kDay + 500));
  EXPECT_EQ(window.from, kDay);
  EXPECT_EQ(window.to, kDay + 86399);

  testing::ConsoleCapture console;
  EXPECT_TRUE(SQLiteStore().deleteProgramsForDate(Date::fromTimeIntervalSince1970(kDay + 43200)));
  EXPECT_TRUE(console.contains("DELETE from programs WHERE startDate BETWEEN 1710028800.0 AND 1710115199.0"));
  EXPECT_EQ(ids(SQLiteStore().queryForProgramIds({Any(1), Any(2), Any(3), Any(4)})), std::vector<std::int64_t>{4});
}

TEST_F(SQLiteStoreTest, PurgeRemovesWhatStartedMoreThanTheDaysAgo) {
  const double now = kDay + 40000;
  platform::base::Clock::setCurrent(std::make_shared<platform::base::ManualClock>(Date::fromTimeIntervalSince1970(now)));
  const double threeDays = 3 * 86400;
  ASSERT_TRUE(SQLiteStore().insertPrograms(
      {program(1, now - threeDays - 1), program(2, now - threeDays + 1), program(3, now - 100), program(4, now + 500)}));
  testing::ConsoleCapture console;
  EXPECT_TRUE(SQLiteStore().purgePrograms(3));
  EXPECT_TRUE(console.contains("DELETE FROM programs WHERE startDate < 1709809600.0"));
  EXPECT_EQ(ids(SQLiteStore().queryForProgramIds({Any(1), Any(2), Any(3), Any(4)})),
            (std::vector<std::int64_t>{2, 3, 4}));

  // A purge that could not run says so.
  exec("DROP TABLE programs");
  EXPECT_FALSE(SQLiteStore().purgePrograms(3));
}

TEST_F(SQLiteStoreTest, VersionSwitchRemovesOldCopiesAndCopiesTheTemplate) {
  resources("1.2");
  ASSERT_TRUE(SQLiteStore().insertPrograms({program(1, kDay)}));
  const std::string documents = Paths::documents();
  FileUtil::writeFileAtomically(documents + "/notes.txt", "kept");
  ASSERT_TRUE(FileUtil::fileExists(documents + "/kolvaneSQLite-v-1-2"));

  resources("1.3");
  testing::ConsoleCapture console;
  SQLiteStore store;
  EXPECT_TRUE(console.contains("Will remove old DB at path: " + documents + "/kolvaneSQLite-v-1-2"));
  EXPECT_FALSE(FileUtil::fileExists(documents + "/kolvaneSQLite-v-1-2"));
  EXPECT_TRUE(FileUtil::fileExists(documents + "/kolvaneSQLite-v-1-3"));
  EXPECT_TRUE(FileUtil::fileExists(documents + "/notes.txt"));
  EXPECT_TRUE(console.contains("Using db: " + documents + "/kolvaneSQLite-v-1-3"));
  auto rows = store.queryForProgramIds({Any(1)});
  ASSERT_TRUE(rows.has_value());
  EXPECT_TRUE(rows->empty());
}

TEST_F(SQLiteStoreTest, WithoutDocumentsEveryOperationFails) {
  // A home below a plain file: no folder can be made there.
  std::string blocker = Paths::join(Paths::home(), "blocker");
  FileUtil::writeFileAtomically(blocker, "x");
  env_.set("LUMIDOR_HOME", (blocker + "/home").c_str());

  testing::ConsoleCapture console;
  SQLiteStore store;
  EXPECT_TRUE(console.contains("Documents path not present"));
  EXPECT_FALSE(store.dbFinalPath().has_value());
  EXPECT_FALSE(store.insertPrograms({program(1, kDay)}));
  EXPECT_TRUE(console.contains("Could not execute insert DB as DB not found"));
  EXPECT_FALSE(store.updatePrograms({program(1, kDay)}));
  EXPECT_FALSE(store.queryForProgramIds({Any(1)}).has_value());
  EXPECT_FALSE(store.queryForProgramsWithChannelIds({Any(7)}, Date::fromTimeIntervalSince1970(kDay)).has_value());
  EXPECT_TRUE(console.contains("Could not execute queryDB as db not found"));
  EXPECT_FALSE(store.deleteProgramsForDate(Date::fromTimeIntervalSince1970(kDay)));
  EXPECT_FALSE(store.purgePrograms(3));
  EXPECT_FALSE(store.replaceProgramsForDate(Date::fromTimeIntervalSince1970(kDay), {program(1, kDay)}));
}

// Without a usable template the working copy still gets the table, instead
// of an empty file on which every statement fails for good.
TEST_F(SQLiteStoreTest, FailedTemplateCopyStillGivesAWorkingSchema) {
  struct Case {
    const char* name;
    const char* printed;
    std::function<void(const std::string& resourcesDir)> spoil;
  };
  const Case cases[] = {
      {"no template", "There must be problem with dbFinalPath or dbPath", [](const std::string&) {}},
      {"template cannot be copied", "Failed to copy templateDB to user's documents path",
       [](const std::string& dir) { ASSERT_EQ(mkfifo((dir + "/kolvaneSQLite.sqlite3").c_str(), 0600), 0); }},
      {"template is no database", "Successfully copied templateDB to user's documents path:",
       [](const std::string& dir) { FileUtil::writeFileAtomically(dir + "/kolvaneSQLite.sqlite3", "not a database"); }},
  };
  const std::string home = Paths::home();
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    env_.set("LUMIDOR_HOME", Paths::join(home, "case" + std::to_string(n)).c_str());
    c.spoil(resources("9." + std::to_string(n++), false));
    testing::ConsoleCapture console;
    SQLiteStore store;
    EXPECT_TRUE(console.contains(c.printed));
    EXPECT_TRUE(store.insertPrograms({program(1, kDay)}));
    EXPECT_EQ(ids(store.queryForProgramIds({Any(1)})), std::vector<std::int64_t>{1});
  }
}

// A working copy left damaged (cut short, or overwritten with what is no
// database) fails the write that finds it so and is made anew for the next
// store: the guide is written again, whole.
TEST_F(SQLiteStoreTest, ADamagedWorkingCopyIsMadeAnewAfterTheWriteThatFindsIt) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> damage;
  };
  const Case cases[] = {
      {"cut short", [](const std::string& path) { fs::resize_file(path, fs::file_size(path) / 2); }},
      {"no database", [](const std::string& path) {
         std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out) << std::string(200, 'x');
       }},
  };
  const std::string home = Paths::home();
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    env_.set("LUMIDOR_HOME", Paths::join(home, "damaged" + std::to_string(n++)).c_str());
    resources("5.0." + std::to_string(n));
    SQLiteStore::Programs day;
    for (int i = 0; i < 3000; ++i) day.push_back(program(i + 1, kDay + i * 60, std::string(200, 'd')));
    ASSERT_TRUE(SQLiteStore().insertPrograms(day));
    const std::string path = SQLiteStore().dbFinalPath().value();
    c.damage(path);
    SQLiteStore::Programs more;
    for (int i = 0; i < 3000; ++i) more.push_back(program(10000 + i, kDay + i * 60, std::string(200, 'm')));
    testing::ConsoleCapture console;
    EXPECT_FALSE(SQLiteStore().insertPrograms(more));
    EXPECT_TRUE(console.contains("The guide database is damaged; it is made anew")) << c.name;
    // The next run's store (and every one after it) works on a whole copy.
    SQLiteStore again;
    EXPECT_TRUE(again.insertPrograms(more));
    EXPECT_EQ(ids(again.queryForProgramIds({Any(10000)})), std::vector<std::int64_t>{10000});
    EXPECT_EQ(rowCount(), 3000);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* check = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
    sqlite3_finalize(check);
    sqlite3_close(db);
  }
}

TEST_F(SQLiteStoreTest, FailedInsertInsideAReplacementKeepsTheOldDay) {
  const Date day = Date::fromTimeIntervalSince1970(kDay + 43200);
  ASSERT_TRUE(SQLiteStore().insertPrograms({program(1, kDay + 100), program(2, kDay + 200), program(9, kDay + 90000)}));
  failInsertsTitled("boom");

  SQLiteStore::Programs refused{program(3, kDay + 300)};
  for (int i = 0; i < 600; ++i) refused.push_back(program(100 + i, kDay + 400 + i, i == 550 ? "boom" : "ok"));
  EXPECT_FALSE(SQLiteStore().replaceProgramsForDate(day, refused));
  EXPECT_EQ(ids(SQLiteStore().queryForProgramsWithChannelIds({Any(7)}, day)), (std::vector<std::int64_t>{1, 2}));

  EXPECT_TRUE(SQLiteStore().replaceProgramsForDate(day, {program(2, kDay + 50, "New"), program(4, kDay + 500)}));
  auto rows = SQLiteStore().queryForProgramsWithChannelIds({Any(7)}, day);
  EXPECT_EQ(ids(rows), (std::vector<std::int64_t>{2, 4}));
  EXPECT_EQ((*rows)[0]["title"].stringValue(), "New");
  EXPECT_EQ(ids(SQLiteStore().queryForProgramIds({Any(9)})), std::vector<std::int64_t>{9});

  EXPECT_TRUE(SQLiteStore().replaceProgramsForDate(day, {}));
  EXPECT_TRUE(SQLiteStore().queryForProgramsWithChannelIds({Any(7)}, day)->empty());
}

// A day written again, mostly as it is stored (compared row by row) or
// mostly changed (deleted and inserted whole): the table must end as a
// delete of the window and an insert would leave it, for rows kept,
// changed in any column, moved out of the day, gone, new, listed twice, and
// ids stored on another day.
TEST_F(SQLiteStoreTest, ReplacingADayAgainLeavesWhatADeleteAndInsertWould) {
  const Date day = Date::fromTimeIntervalSince1970(kDay + 43200);
  auto full = [](std::int64_t id, double start, const std::string& title) {
    auto p = program(id, start, title);
    p->setSubtitle("sub");
    p->setProgramDescription(std::string("about it"));
    p->setCoverUrl("http://cover/" + std::to_string(id));
    p->setGenres({"Drama", "News"});
    p->setAgeRating(12);
    p->setSeriesUid("series");
    p->setIsRecordable(true);
    return p;
  };
  for (const std::int64_t dayLength : {40, 12}) {
    SCOPED_TRACE(dayLength);
    exec("DELETE FROM programs");
    SQLiteStore::Programs first;
    for (std::int64_t id = 1; id <= dayLength; ++id) {
      first.push_back(full(id, kDay + 600.0 * static_cast<double>(id), "t"));
    }
    // One change per column a refresh can bring; the last programme gone.
    SQLiteStore::Programs second(first.begin(), first.end() - 1);
    for (std::size_t i = 0; i < 10; ++i) second[i] = full(static_cast<std::int64_t>(i) + 1, kDay + 600.0 * (i + 1), "t");
    second[0]->setTitle("other title");
    second[1]->setChannelId(Any(8));
    second[2]->setSubtitle("");
    second[3]->setProgramDescription(std::nullopt);
    second[4]->setDuration(60);
    second[5]->setStartDate(Date::fromTimeIntervalSince1970(kDay + 100000));  // moved to the next day
    second[6]->setEndDate(Date::fromTimeIntervalSince1970(kDay + 9999));
    second[7]->setCoverUrl("");
    second[8]->setGenres({"Drama"});
    second[9]->setIsRecordable(false);
    second[9]->setAgeRating(16);
    second[9]->setSeriesUid("");
    second.push_back(full(100, kDay + 7900, "new"));
    second.push_back(full(200, kDay + 8000, "listed on this day, stored on the next"));
    second.push_back(full(1, kDay + 8100, "listed twice"));
    second.push_back(full(11, kDay + 8200, "listed twice"));

    ASSERT_TRUE(SQLiteStore().insertPrograms({full(200, kDay + 90000, "next day")}));
    ASSERT_TRUE(SQLiteStore().replaceProgramsForDate(day, first));
    ASSERT_TRUE(SQLiteStore().replaceProgramsForDate(day, second));
    const auto replaced = dump();

    // The same writes the plain way: the window deleted, the list inserted.
    exec("DELETE FROM programs");
    ASSERT_TRUE(SQLiteStore().insertPrograms({full(200, kDay + 90000, "next day")}));
    ASSERT_TRUE(SQLiteStore().insertPrograms(first));
    ASSERT_TRUE(SQLiteStore().deleteProgramsForDate(day));
    ASSERT_TRUE(SQLiteStore().insertPrograms(second));
    EXPECT_EQ(replaced.size(), static_cast<std::size_t>(dayLength + 1));
    EXPECT_EQ(replaced, dump());
  }
}

// A day written again exactly as the store last wrote it is left alone
// when nothing has written since; any write in between (another
// connection's, the store's own other writes, a neighbouring day whose
// programmes reach into it, a new copy of the file) has it compared again,
// so it ends as the first write left it.
// A day the store knows as written is written again when any value of one
// of its rows comes changed, however small the change.
TEST_F(SQLiteStoreTest, ADayWrittenAgainWithAnyValueChangedIsWritten) {
  const Date day = Date::fromTimeIntervalSince1970(kDay + 43200);
  const std::string thisDay =
      "WHERE startDate BETWEEN " + std::to_string(kDay) + " AND " + std::to_string(kDay + 86399);
  struct Case {
    const char* what;
    std::function<void(KLProgram&)> change;
  };
  for (const Case& c : std::vector<Case>{
           {"title", [](KLProgram& p) { p.setTitle("two!"); }},
           {"a quote in the title", [](KLProgram& p) { p.setTitle("t\"wo"); }},
           {"subtitle", [](KLProgram& p) { p.setSubtitle("sub"); }},
           {"description", [](KLProgram& p) { p.setProgramDescription("about"); }},
           {"duration", [](KLProgram& p) { p.setDuration(1860); }},
           {"start", [](KLProgram& p) { p.setStartDate(Date::fromTimeIntervalSince1970(kDay + 201)); }},
           {"end", [](KLProgram& p) { p.setEndDate(Date::fromTimeIntervalSince1970(kDay + 2100)); }},
           {"cover", [](KLProgram& p) { p.setCoverUrl("http://x/2.jpg"); }},
           {"genres", [](KLProgram& p) { p.setGenres({"news", "info"}); }},
           {"genres joined the same but for one", [](KLProgram& p) { p.setGenres({"news,info", "x"}); }},
           {"barred", [](KLProgram& p) { p.setBarred(true); }},
           {"recordable", [](KLProgram& p) { p.setIsRecordable(true); }},
           {"series", [](KLProgram& p) { p.setSeriesUid("s2"); }},
           {"age rating", [](KLProgram& p) { p.setAgeRating(15); }},
           {"channel", [](KLProgram& p) { p.setChannelId(Any(8)); }},
       }) {
    SCOPED_TRACE(c.what);
    const SQLiteStore::Programs list = {program(1, kDay + 100, "one"), program(2, kDay + 200, "two")};
    ASSERT_TRUE(SQLiteStore().replaceProgramsForDate(day, list));
    ASSERT_TRUE(SQLiteStore().replaceProgramsForDate(day, list));  // known as written from here
    const auto asWritten = dump(thisDay);
    const SQLiteStore::Programs changed = {list[0], list[1]->copy()};
    c.change(*changed[1]);
    ASSERT_TRUE(SQLiteStore().replaceProgramsForDate(day, changed));
    const auto rewritten = dump(thisDay);
    EXPECT_NE(rewritten, asWritten);
    // What a fresh database makes of the changed day.
    ASSERT_TRUE(SQLiteStore().deleteProgramsForDate(day));
    ASSERT_TRUE(SQLiteStore().replaceProgramsForDate(day, changed));
    EXPECT_EQ(dump(thisDay), rewritten);
  }
}

TEST_F(SQLiteStoreTest, ADayWrittenAgainAsItWasIsLeftUnlessSomethingWroteSince) {
  const Date day = Date::fromTimeIntervalSince1970(kDay + 43200);
  const Date nextDay = Date::fromTimeIntervalSince1970(kDay + 86400 + 43200);
  const Date dayBefore = Date::fromTimeIntervalSince1970(kDay - 43200);
  const std::string thisDay =
      "WHERE startDate BETWEEN " + std::to_string(kDay) + " AND " + std::to_string(kDay + 86399);
  const SQLiteStore::Programs list = {program(1, kDay + 100, "one"), program(2, kDay + 200, "two"),
                                      program(3, kDay + 300, "three")};
  // Counts the rows written from here on; made before the day is first written.
  auto countWrites = [this] {
    exec("CREATE TABLE IF NOT EXISTS written (n INTEGER); DELETE FROM written; INSERT INTO written VALUES (0);"
         "CREATE TRIGGER IF NOT EXISTS count_insert AFTER INSERT ON programs BEGIN UPDATE written SET n = n + 1; END;"
         "CREATE TRIGGER IF NOT EXISTS count_delete AFTER DELETE ON programs BEGIN UPDATE written SET n = n + 1; END;"
         "CREATE TRIGGER IF NOT EXISTS count_update AFTER UPDATE ON programs BEGIN UPDATE written SET n = n + 1; END;");
  };
  auto writes = [] {
    sqlite3* db = nullptr;
    sqlite3_open(SQLiteStore().dbFinalPath().value().c_str(), &db);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT n FROM written", -1, &statement, nullptr);
    const std::int64_t n = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return n;
  };
  countWrites();
  ASSERT_TRUE(SQLiteStore().replaceProgramsForDate(day, list));
  const auto asWritten = dump(thisDay);
  ASSERT_EQ(asWritten.size(), 3u);
  EXPECT_EQ(writes(), 3);
  ASSERT_TRUE(SQLiteStore().replaceProgramsForDate(day, list));
  // The store's own write of a day its programmes do not reach into.
  ASSERT_TRUE(SQLiteStore().replaceProgramsForDate(nextDay, {program(64, kDay + 86400 + 100, "next")}));
  ASSERT_TRUE(SQLiteStore().replaceProgramsForDate(day, list));
  EXPECT_EQ(writes(), 4) << "the same day again wrote rows";
  EXPECT_EQ(dump(thisDay), asWritten);

  struct Case {
    const char* what;
    std::function<void()> between;
  };
  const std::vector<Case> cases = {
      {"another connection changes a row", [this] { exec("UPDATE programs SET title = 'elsewhere' WHERE id = 2"); }},
      {"another connection adds a row to the day",
       [this] { exec("INSERT INTO programs (id, startDate) VALUES (50, " + std::to_string(kDay + 400) + ")"); }},
      {"the store drops the day", [day] { EXPECT_TRUE(SQLiteStore().deleteProgramsForDate(day)); }},
      {"the store inserts into the day", [] { EXPECT_TRUE(SQLiteStore().insertPrograms({program(51, kDay + 500)})); }},
      {"the next day's list has a programme starting on this day",
       [nextDay] {
         EXPECT_TRUE(SQLiteStore().replaceProgramsForDate(
             nextDay, {program(63, kDay + 600, "early"), program(60, kDay + 86400 + 100, "next")}));
       }},
      {"the day before's list has a programme starting on this day",
       [dayBefore] {
         EXPECT_TRUE(SQLiteStore().replaceProgramsForDate(dayBefore, {program(62, kDay + 700, "late")}));
       }},
      {"a new copy of the file",
       [this, countWrites] {
         fs::remove(SQLiteStore().dbFinalPath().value());
         EXPECT_TRUE(SQLiteStore().insertPrograms({program(61, kDay - 5000, "the day before")}));
         countWrites();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.between();
    ASSERT_NE(dump(thisDay), asWritten);
    ASSERT_TRUE(SQLiteStore().replaceProgramsForDate(day, list));
    EXPECT_EQ(dump(thisDay), asWritten);
    const std::int64_t before = writes();
    ASSERT_TRUE(SQLiteStore().replaceProgramsForDate(day, list));
    EXPECT_EQ(writes(), before) << "the same day again wrote rows";
  }
}

// A day of thousands of programmes is digested in parts: written again as
// it was it is left, and a programme changed in any part has it written as
// the delete and insert would leave it.
TEST_F(SQLiteStoreTest, ALongDayAsItWasIsLeftAndAChangeInAnyPartWritesIt) {
  constexpr int kProgrammes = 10000;
  const Date day = Date::fromTimeIntervalSince1970(kDay + 43200);
  const std::string thisDay =
      "WHERE startDate BETWEEN " + std::to_string(kDay) + " AND " + std::to_string(kDay + 86399);
  auto list = [](int changed, const std::string& title) {
    SQLiteStore::Programs programs;
    for (int i = 0; i < kProgrammes; ++i) {
      programs.push_back(program(i + 1, kDay + 60.0 * (i / 1000) + i % 1000, i == changed ? title : "P" + std::to_string(i),
                                 101 + i % 1000));
    }
    return programs;
  };
  ASSERT_TRUE(SQLiteStore().replaceProgramsForDate(day, list(-1, "")));
  const auto asWritten = dump(thisDay);
  ASSERT_EQ(asWritten.size(), static_cast<std::size_t>(kProgrammes));
  exec("CREATE TABLE written (n INTEGER); INSERT INTO written VALUES (0);"
       "CREATE TRIGGER count_insert AFTER INSERT ON programs BEGIN UPDATE written SET n = n + 1; END;"
       "CREATE TRIGGER count_delete AFTER DELETE ON programs BEGIN UPDATE written SET n = n + 1; END;"
       "CREATE TRIGGER count_update AFTER UPDATE ON programs BEGIN UPDATE written SET n = n + 1; END;");
  auto writes = [] {
    sqlite3* db = nullptr;
    sqlite3_open(SQLiteStore().dbFinalPath().value().c_str(), &db);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT n FROM written", -1, &statement, nullptr);
    const std::int64_t n = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return n;
  };
  // The store wrote the day itself: the same list again writes nothing.
  ASSERT_TRUE(SQLiteStore().replaceProgramsForDate(day, list(-1, "")));
  ASSERT_TRUE(SQLiteStore().replaceProgramsForDate(day, list(-1, "")));
  const std::int64_t unchanged = writes();
  EXPECT_EQ(unchanged, 0) << "the same day again wrote rows";
  for (const int changed : {0, kProgrammes / 4 + 1, kProgrammes - 1}) {
    SCOPED_TRACE(changed);
    const std::int64_t before = writes();
    ASSERT_TRUE(SQLiteStore().replaceProgramsForDate(day, list(changed, "changed")));
    EXPECT_GT(writes(), before) << "a changed programme was not written";
    auto expected = asWritten;
    const auto rows = dump(thisDay);
    ASSERT_EQ(rows.size(), expected.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) differing += rows[i] != expected[i];
    EXPECT_EQ(differing, 1u);
    ASSERT_TRUE(SQLiteStore().replaceProgramsForDate(day, list(-1, "")));
    EXPECT_EQ(dump(thisDay), asWritten);
  }
}

// A day whose list holds a programme another day's row keeps out (on air
// at midnight, listed by both days; or moved, its row still where it was)
// is, once written, left alone while its rows hold it: a refresh that
// brings it again commits nothing. When the row that kept the programme out
// goes, the day is written again and the programme comes back, as the
// delete and insert would leave it.
TEST_F(SQLiteStoreTest, ADayWithAProgrammeHeldByAnotherDaysRowIsLeftOnlyWhileThatRowIs) {
  const Date day = Date::fromTimeIntervalSince1970(kDay + 43200);
  auto changeCounter = [] {
    std::ifstream file(SQLiteStore().dbFinalPath().value(), std::ios::binary);
    unsigned char header[28] = {};
    file.read(reinterpret_cast<char*>(header), sizeof header);
    return static_cast<std::uint32_t>(header[24]) << 24 | static_cast<std::uint32_t>(header[25]) << 16 |
           static_cast<std::uint32_t>(header[26]) << 8 | header[27];
  };
  struct Case {
    const char* what;
    double listedAt;  // where this day lists programme 70
    double heldAt;    // where the other day's row keeps it
  };
  for (const Case& c : {Case{"on air at midnight", kDay - 600, kDay - 600},
                        Case{"moved two days on", kDay + 100, kDay + 2 * 86400 + 100}}) {
    SCOPED_TRACE(c.what);
    exec("DELETE FROM programs");
    const Date holdingDay = Date::fromTimeIntervalSince1970(c.heldAt);
    const SQLiteStore::Programs holding = {program(70, c.heldAt, "held"), program(71, c.heldAt + 60, "stays")};
    const SQLiteStore::Programs list = {program(70, c.listedAt, "listed"), program(1, kDay + 3600, "one"),
                                        program(2, kDay + 7200, "two")};
    ASSERT_TRUE(SQLiteStore().replaceProgramsForDate(holdingDay, holding));
    ASSERT_TRUE(SQLiteStore().replaceProgramsForDate(day, list));
    const auto asWritten = dump();
    const std::uint32_t counter = changeCounter();
    for (int refresh = 0; refresh < 2; ++refresh) {
      ASSERT_TRUE(SQLiteStore().replaceProgramsForDate(day, list));
      EXPECT_EQ(changeCounter(), counter) << "a refresh that changes nothing committed";
    }
    EXPECT_EQ(dump(), asWritten);

    // The holding day no longer lists it: its row goes, and the day brings it back.
    ASSERT_TRUE(SQLiteStore().replaceProgramsForDate(holdingDay, {program(71, c.heldAt + 60, "stays")}));
    ASSERT_TRUE(SQLiteStore().replaceProgramsForDate(day, list));
    const auto replaced = dump();

    exec("DELETE FROM programs");
    ASSERT_TRUE(SQLiteStore().insertPrograms({program(71, c.heldAt + 60, "stays")}));
    ASSERT_TRUE(SQLiteStore().deleteProgramsForDate(day));
    ASSERT_TRUE(SQLiteStore().insertPrograms(list));
    EXPECT_EQ(replaced, dump());
    EXPECT_EQ(replaced.size(), 4u);
  }
}

// Stores read pages through a map of the file kept between their
// connections: what another connection writes, a file put in the copy's
// place, and a write rolled back after the file grew are all read as the
// file holds them.
TEST_F(SQLiteStoreTest, KeptMapReadsTheFileAsItIsNow) {
  const Date day = Date::fromTimeIntervalSince1970(kDay + 43200);
  ASSERT_TRUE(SQLiteStore().insertPrograms({program(1, kDay + 100, "first"), program(2, kDay + 200, "second")}));
  auto titles = [&] {
    std::vector<std::string> out;
    for (const auto& row : SQLiteStore().queryForProgramsWithChannelIds({Any(7)}, day).value_or(SQLiteStore::Rows{})) {
      out.push_back(row["title"].stringValue());
    }
    return out;
  };
  EXPECT_EQ(titles(), (std::vector<std::string>{"first", "second"}));

  exec("UPDATE programs SET title = 'changed elsewhere' WHERE id = 2");
  EXPECT_EQ(titles(), (std::vector<std::string>{"first", "changed elsewhere"}));

  // The file grows by megabytes, then the write is rolled back.
  failInsertsTitled("boom");
  SQLiteStore::Programs many;
  for (int i = 0; i < 5000; ++i) {
    auto p = program(100 + i, kDay + 300 + i, i == 4999 ? "boom" : "ok");
    p->setProgramDescription(std::string(1000, 'd'));
    many.push_back(p);
  }
  EXPECT_FALSE(SQLiteStore().replaceProgramsForDate(day, many));
  EXPECT_EQ(titles(), (std::vector<std::string>{"first", "changed elsewhere"}));
  EXPECT_EQ(SQLiteStore().queryForProgramsOnAirWithChannelIds({Any(7)}, Date::fromTimeIntervalSince1970(kDay + 300))
                ->size(),
            1u);

  // Another file in the copy's place, holding another day.
  const std::string path = SQLiteStore().dbFinalPath().value();
  const std::string other = path + ".other";
  ASSERT_TRUE(FileUtil::copyItem(templatePath(), other));
  fs::rename(other, path);
  ASSERT_TRUE(SQLiteStore().insertPrograms({program(3, kDay + 300, "third")}));
  EXPECT_EQ(titles(), (std::vector<std::string>{"third"}));
}

// Questions go through a connection each thread keeps open: a day dropped
// or written again by another connection (of this thread or another), and
// the file removed and made again, are seen by the next question.
TEST_F(SQLiteStoreTest, KeptReadingConnectionSeesTheDayAsItIsNow) {
  const Date day = Date::fromTimeIntervalSince1970(kDay + 43200);
  ASSERT_TRUE(SQLiteStore().insertPrograms({program(1, kDay + 100)}));
  EXPECT_TRUE(SQLiteStore().hasProgramsForDate(day));
  exec("DELETE FROM programs");
  EXPECT_FALSE(SQLiteStore().hasProgramsForDate(day));

  std::thread([day] { EXPECT_TRUE(SQLiteStore().replaceProgramsForDate(day, {program(2, kDay + 200)})); }).join();
  EXPECT_TRUE(SQLiteStore().hasProgramsForDate(day));
  EXPECT_EQ(ids(SQLiteStore().queryForProgramIds({Any(2)})), std::vector<std::int64_t>{2});
  std::thread([day] { EXPECT_TRUE(SQLiteStore().deleteProgramsForDate(day)); }).join();
  EXPECT_FALSE(SQLiteStore().hasProgramsForDate(day));
  EXPECT_TRUE(SQLiteStore().queryForProgramIds({Any(2)})->empty());

  // The file goes: the next store makes a new copy, without the day.
  ASSERT_TRUE(SQLiteStore().insertPrograms({program(3, kDay + 300)}));
  EXPECT_TRUE(SQLiteStore().hasProgramsForDate(day));
  fs::remove(SQLiteStore().dbFinalPath().value());
  EXPECT_FALSE(SQLiteStore().hasProgramsForDate(day));
  EXPECT_TRUE(SQLiteStore().queryForProgramIds({Any(3)})->empty());
}

// Stores on several threads at once, from the first construction on: each
// waits for the others' writes instead of failing, and no thread removes
// the copy another has just made.
TEST_F(SQLiteStoreTest, ConcurrentStoresWaitForEachOther) {
  constexpr int kThreads = 4, kRounds = 5, kPerRound = 200;
  std::vector<int> answers(kThreads * kRounds, -1);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &answers] {
      for (int r = 0; r < kRounds; ++r) {
        SQLiteStore::Programs programs;
        for (int i = 0; i < kPerRound; ++i) {
          std::int64_t id = (t * kRounds + r) * kPerRound + i + 1;
          programs.push_back(program(id, kDay + static_cast<double>(id), "ok", t));
        }
        answers[t * kRounds + r] = SQLiteStore().insertPrograms(programs) ? 1 : 0;
        SQLiteStore().queryForProgramsWithChannelIds({Any(t)}, Date::fromTimeIntervalSince1970(kDay));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(answers, std::vector<int>(kThreads * kRounds, 1));
  EXPECT_EQ(rowCount(), kThreads * kRounds * kPerRound);
}

TEST_F(SQLiteStoreTest, UpdateChangesOnlyDescriptionAndGenresOfTheListedIds) {
  auto a = program(1, kDay, "A");
  a->setProgramDescription(std::string("old a"));
  auto b = program(2, kDay + 60, "B");
  b->setProgramDescription(std::string("old b"));
  b->setGenres({"Old"});
  auto c = program(3, kDay + 120, "C");
  c->setProgramDescription(std::string("old c"));
  ASSERT_TRUE(SQLiteStore().insertPrograms({a, b, c}));

  auto newA = program(1, kDay + 999, "changed title");
  newA->setProgramDescription(std::string(R"(new "a"; DELETE FROM programs)"));
  newA->setGenres({"Drama", "News"});
  auto newB = program(2, kDay + 999, "changed title");  // no description, no genres
  testing::ConsoleCapture console;
  EXPECT_TRUE(SQLiteStore().updatePrograms({newA, newB}));
  EXPECT_TRUE(console.contains("Statement: UPDATE programs SET description = CASE id WHEN 1 THEN"));
  EXPECT_TRUE(console.contains("updating programs was: true"));

  auto rows = SQLiteStore().queryForProgramIds({Any(1), Any(2), Any(3)});
  ASSERT_EQ(ids(rows), (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ((*rows)[0]["description"].stringValue(), R"(new "a"; DELETE FROM programs)");
  EXPECT_EQ((*rows)[0]["genres"], Any(platform::base::Array{Any("Drama"), Any("News")}));
  EXPECT_EQ((*rows)[0]["title"].stringValue(), "A");
  EXPECT_EQ((*rows)[0]["start"].intValue(), static_cast<std::int64_t>(kDay));
  EXPECT_EQ((*rows)[1]["description"].stringValue(), "");
  EXPECT_EQ((*rows)[1]["genres"], Any(platform::base::Array{Any("")}));
  EXPECT_EQ((*rows)[2]["description"].stringValue(), "old c");

  EXPECT_FALSE(SQLiteStore().updatePrograms({}));
}

}  // namespace
}  // namespace lumidor
