// The simulated middleware's recordings, reminders and bookmarks: what each
// route checks, and that changes are kept per profile.
#include "tests/sim/SimTestSupport.h"

#include <set>

#include "sim/RecordingCatalogue.h"

namespace lumidor::sim::testing {
namespace {

class RecordingRoutesTest : public SimFixture {
 protected:
  void SetUp() override {
    SimFixture::SetUp();
    marko_ = sim_.signIn(1001);
    lana_ = sim_.signIn(1002);
  }
  httplib::Result call(const std::string& method, const std::string& pathAndQuery, const AccessToken& token,
                       const std::string& form = {}) {
    return send(method, pathAndQuery, as(token), sim_.mediaType(), form);
  }
  // Names profile 1001's recordings only; a request about Lana's needs a path of its own.
  std::string recordings() const { return path("PROGRAM_RECORDING_URL", 1, 1001); }
  AccessToken marko_, lana_;
};

TEST_F(RecordingRoutesTest, RefusalsNameWhatIsWrong) {
  struct Case {
    const char* name;
    std::string method, target, form;
    int status;
  };
  const std::string base = path("PROGRAM_RECORDING_URL", 1, 1001);
  const std::string series = path("SERIES_RECORDINGS_URL", 1, 1001);
  const std::string bookmarks = path("MOVIE_BOOKMARKS_URL", 1, 1001);
  const std::string reminders = path("REMINDERS_URL", 1, 1001);
  // The cases rely on the simulator's initial data: programme 5001 is already recorded, 9001 is a
  // programme recording, and the series of 5003 is already being recorded. The two bookmark cases
  // show that the routes differ in spelling: posting refuses the type in capitals, deleting
  // refuses it in lower case.
  const Case cases[] = {
      {"no device", "POST", base, "recording_type=EPG&program_id=5010", 400},
      {"unknown type", "POST", base, "device_uid=d&recording_type=PR&program_id=5010", 400},
      {"unknown programme", "POST", base, "device_uid=d&recording_type=EPG&program_id=1", 404},
      {"already recorded", "POST", base, "device_uid=d&recording_type=EPG&program_id=5001", 409},
      {"stop a programme recording", "PUT", base + "/9001/stop?device_uid=d", "", 400},
      {"stop the unknown", "PUT", base + "/777/stop?device_uid=d", "", 404},
      {"delete the unknown", "DELETE", base + "/777?device_uid=d", "", 404},
      {"series of a lone programme", "POST", series, "device_uid=d&program_id=5001&channel_id=101", 400},
      {"series on another channel", "POST", series, "device_uid=d&program_id=5005&channel_id=102", 400},
      {"series twice", "POST", series, "device_uid=d&program_id=5003&channel_id=102", 409},
      {"adopt a non-episode", "POST", series + "/adopt", "device_uid=d&recording_id=9001", 400},
      {"reminder of another type", "POST", reminders + "/5009", "device_uid=d&reminder_offset=300&reminder_type=NORMAL",
       400},
      {"bookmark type in capitals", "POST", bookmarks + "/abc/5", "device_uid=d&bookmark_type=MANUAL", 400},
      {"bookmark delete in lower case", "DELETE", bookmarks + "/film-101/600?device_uid=d&bookmark_type=manual", "",
       400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = call(c.method, c.target, marko_, c.form);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status);
    // The status alone is not enough; each refusal must also carry the errors member that clients
    // read.
    EXPECT_TRUE(body(result).contains("errors"));
  }
}

TEST_F(RecordingRoutesTest, ChangesAreKeptPerProfile) {
  auto start = call("POST", recordings(), marko_, "device_uid=d&recording_type=EPG&program_id=5010");
  ASSERT_EQ(start->status, 201);
  // The id is a JSON string; the conversion would throw if it were a number.
  const std::string id = body(start)["idRecording"];
  auto one = call("GET", recordings() + "?recording_id=" + id, marko_);
  EXPECT_EQ(body(one)["list"][0]["idProgram"], 5010);
  EXPECT_EQ(body(one)["list"][0]["recordingType"], "EPG");
  // Lana's list is her own.
  auto lanas = call("GET", path("PROGRAM_RECORDING_URL", 1, 1002) + "?recording_id=" + id, lana_);
  EXPECT_TRUE(body(lanas)["list"].empty());

  // This is the catalogue behind the routes, so reading it directly shows what the HTTP calls have
  // changed.
  auto catalogue = recordingCatalogueOf(sim_);
  ASSERT_TRUE(catalogue);
  // The quota counts seconds: the recording takes the programme's length, its deletion gives it back.
  const auto recorded = *catalogue->recording(1001, id);
  // The times are in milliseconds and the quota in seconds. A programme of one hour, 3600000
  // milliseconds, would count as 3600.
  const long long length = (recorded["end"].get<long long>() - recorded["start"].get<long long>()) / 1000;
  ASSERT_GT(length, 0);
  // Read while the recording still takes up space, so the free amount must grow by exactly its
  // length once it is deleted. The limit is 20 hours, or 72000 seconds.
  const long long freeWith = catalogue->quota(1001)["permanent"]["free"];
  EXPECT_EQ(catalogue->quota(1001)["permanent"]["limit"], 20 * 3600);
  EXPECT_EQ(call("DELETE", recordings() + "/" + id + "?device_uid=d", marko_)->status, 204);
  EXPECT_FALSE(catalogue->recording(1001, id));
  EXPECT_EQ(catalogue->quota(1001)["permanent"]["free"], freeWith + length);
}

// A bookmark is its content, offset and type: the resume point kept at the
// very second of one the user set stands beside it; the same kind again at
// the same second replaces it.
TEST_F(RecordingRoutesTest, ABookmarkOfAnotherTypeAtTheSameSecondStandsBesideIt) {
  // The last two path segments are the content, 10110, and the offset in seconds, 20.
  const std::string at = path("MOVIE_BOOKMARKS_URL", 1, 1001) + "/10110/20";
  ASSERT_EQ(call("POST", at, marko_, "device_uid=d&bookmark_type=manual")->status, 201);
  ASSERT_EQ(call("POST", at, marko_, "device_uid=d&bookmark_type=auto")->status, 201);
  // The repeated post is answered 201 like the first, although it replaces a bookmark and adds
  // none.
  ASSERT_EQ(call("POST", at, marko_, "device_uid=d&bookmark_type=auto")->status, 201);
  // A multiset keeps duplicates, so a second AUTO@20 would make the comparison fail where a set
  // would hide it. The types are sent in lower case and kept in capitals.
  std::multiset<std::string> kinds;
  for (const auto& b : recordingCatalogueOf(sim_)->bookmarks(1001)) {
    // The profile has bookmarks on other content as well, which must not enter the comparison.
    if (b.value("contentUid", "") == "10110") kinds.insert(b.value("type", "") + "@" + std::to_string(b.value("offset", 0)));
  }
  EXPECT_EQ(kinds, (std::multiset<std::string>{"AUTO@20", "MANUAL@20"}));
}

TEST_F(RecordingRoutesTest, PagedListsLinkTheirNextPage) {
  auto first = body(call("GET", recordings(), marko_));
  EXPECT_EQ(first["list"].size(), static_cast<size_t>(RecordingCatalogue::kRecordingsPageSize));
  // The end of a list is marked by the text "null", not by a JSON null, so the link is compared
  // with a string.
  EXPECT_NE(first["nextPageLink"], "null");
  auto second = body(call("GET", recordings() + "?page=2", marko_));
  // Eleven recordings with one on the third page and five on the second leave five for the first,
  // so a page holds five. The second page is full and still links onwards.
  EXPECT_EQ(second["list"].size(), 5u);
  EXPECT_NE(second["nextPageLink"], "null");
  // Marko's eleven recordings: the last (an earlier season's episode of
  // "Reka") alone on the third page.
  auto third = body(call("GET", recordings() + "?page=3", marko_));
  EXPECT_EQ(third["list"].size(), 1u);
  EXPECT_EQ(third["nextPageLink"], "null");
  // Bookmarks are paged in the same way: the third page holds the single remaining entry and ends
  // the chain.
  auto lastBookmarks = body(call("GET", path("MOVIE_BOOKMARKS_URL", 1, 1001) + "?page=3", marko_));
  EXPECT_EQ(lastBookmarks["list"].size(), 1u);
  EXPECT_EQ(lastBookmarks["nextPageLink"], "null");
}

}  // namespace
}  // namespace lumidor::sim::testing
