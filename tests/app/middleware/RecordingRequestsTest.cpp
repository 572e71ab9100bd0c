// The recording, series, quota, reminder and bookmark requests: their URLs,
// methods and parameters, and their round trips through the simulated
// middleware, whose recordings change as the app records, stops, deletes
// and adopts.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

#include "app/middleware/MiddlewareTestSupport.h"
#include "channeldata/KLEpgManager.h"
#include "channeldata/KLRecordingManager.h"
#include "core/KLCacheManager.h"
#include "middleware/responses/KLAdoptUserSeriesEpisodeResponse.h"
#include "middleware/records/KLBookmark.h"
#include "middleware/responses/KLBookmarksResponse.h"
#include "middleware/records/KLChannelTimeshiftInfo.h"
#include "middleware/responses/KLDeleteUserBookmarkResponse.h"
#include "middleware/responses/KLDeleteUserRecordingResponse.h"
#include "middleware/responses/KLDeleteUserReminderResponse.h"
#include "middleware/responses/KLDeleteUserSeriesRecordingResponse.h"
#include "middleware/signin/KLDeviceManager.h"
#include "middleware/records/KLQuota.h"
#include "middleware/records/KLRecording.h"
#include "middleware/records/KLRecordingInfo.h"
#include "middleware/rest/KLRecordingRequestsSupport.h"
#include "middleware/records/KLReminderTypesHelper.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/records/KLSeriesRecordingsInfo.h"
#include "middleware/responses/KLSetUserBookmarkResponse.h"
#include "middleware/responses/KLSetUserReminderResponse.h"
#include "middleware/responses/KLStartUserRecordingResponse.h"
#include "middleware/responses/KLStartUserSeriesRecordingResponse.h"
#include "middleware/responses/KLStopUserRecordingResponse.h"
#include "middleware/responses/KLTimeshiftInfoRecordingResponse.h"
#include "middleware/responses/KLUserRecordingsQuotaResponse.h"
#include "middleware/responses/KLUserRecordingsResponse.h"
#include "middleware/records/KLUserReminder.h"
#include "middleware/responses/KLUserRemindersResponse.h"
#include "middleware/responses/KLUserSeriesRecordingsResponse.h"
#include "sim/ChannelCatalogue.h"
#include "sim/RecordingCatalogue.h"

namespace lumidor {
namespace {

using platform::base::Any;
using platform::base::ErrorPtr;
using sim::Fault;

constexpr const char* kJson = "application/json";
// The middleware records "Reka" on the list's second channel and the
// kitchen series on its third.
constexpr long long kRekaChannel = sim::ChannelCatalogue::kFirstChannelId + 1;
constexpr long long kKitchenChannel = sim::ChannelCatalogue::kFirstChannelId + 2;

// Keeps the pairs in the order they were sent, so comparisons against it check order and repeated
// names as well as values. A map would hide both.
std::vector<std::pair<std::string, std::string>> pairsOf(const std::string& text) {
  return sim::parseFormPairs(text);
}

// Joins the simulator of the base fixture with the app's shared managers. Signing in is left to
// each test, because some of them check what happens without a profile.
class RecordingRequestsTest : public testing::MiddlewareTest {
 protected:
  void SetUp() override {
    MiddlewareTest::SetUp();
    device_ = KLDeviceManager::sharedInstance().getDeviceUID();
  }

  KLRestAPIManager& api() { return KLRestAPIManager::sharedInstance(); }
  std::shared_ptr<sim::RecordingCatalogue> catalogue() { return sim::recordingCatalogueOf(sim_); }
  // Looks in the memory cache alone and sends nothing, so it can be used between request counts.
  // The key is built with a fixed first part, Any(1); a record stored under another first part
  // would not be found here.
  KLRecordingInfoPtr cached(const std::string& id) {
    return KLCacheManager::sharedInstance().getObject<KLRecordingInfo>(
        KLRecordingRequestsSupport::recordingCacheKey(Any(1), id), KLCacheType::RECORDINGS);
  }
  // The ids of profile 1001's recordings in the simulator.
  std::set<std::string> simRecordingIds(int profile = 1001) {
    // Reads the simulator's own store without a request, so it gives an independent list to
    // compare with and leaves the request log untouched. A set is used because the order of the
    // store does not matter to these tests.
    std::set<std::string> ids;
    for (const auto& r : catalogue()->recordings(profile)) ids.insert(r["idRecording"].get<std::string>());
    return ids;
  }

  std::string device_;
};

// Builds the requests without sending them and compares what they would send. A profile is signed
// in first because its id, 1001, is part of the paths.
TEST_F(RecordingRequestsTest, UrlsMethodsAndParameters) {
  signInProfile();
  // The request is built by a function so that it is made inside the loop, under that case's
  // trace. An empty optional in parameters means the request has none at all, which is not the
  // same as an empty list.
  struct Case {
    const char* name;
    std::function<std::unique_ptr<KLServerResponse>()> make;
    std::string url;
    std::string method;
    std::optional<KLOAuthParameters> parameters;
  };
  const std::string base = "/restapi/rest/1/users/1001";
  // The recordings list leaves the page out of its URL for page 1 and adds it from page 2 on.
  auto page = [](std::int64_t n) {
    auto r = std::make_unique<KLUserRecordingsResponse>();
    r->setPageNumber(n);
    return r;
  };
  // The series uid goes into the URL together with the channel or not at all: in the case with uid
  // "s-1" and a null channel, only "?page=2" remains.
  auto seriesOf = [](std::optional<std::string> uid, Any channel, std::int64_t pageNumber) {
    auto r = std::make_unique<KLUserSeriesRecordingsResponse>();
    r->setSeriesUID(std::move(uid));
    r->setChannelId(std::move(channel));
    r->setPageNumber(pageNumber);
    return r;
  };
  // Bookmarks name their page even when it is the first, unlike recordings and series.
  auto bookmarks = [](std::int64_t n) {
    auto r = std::make_unique<KLBookmarksResponse>();
    r->setPageNumber(n);
    return r;
  };
  // Type 1 is sent as "EPG" with a programme id and type 2 as "IN" with a channel id. These words
  // do not mirror the reading side, where "EPG" is type 3 and type 1 is "PR". Reserved characters
  // are encoded, so "a&page=3 b" stays one value and cannot add a page parameter. The bookmark
  // offset is cut to whole seconds, 125.7 giving 125, and its type is sent as "manual" when set
  // but "MANUAL" when deleted.
  const Case cases[] = {
      {"recordings, first page", [&] { return page(1); }, base + "/recordings", "GET", std::nullopt},
      {"recordings, second page", [&] { return page(2); }, base + "/recordings?page=2", "GET", std::nullopt},
      {"one recording", [] { return std::make_unique<KLUserRecordingsResponse>("9001"); },
       base + "/recordings?recording_id=9001", "GET", std::nullopt},
      {"one recording, id encoded", [] { return std::make_unique<KLUserRecordingsResponse>("a&page=3 b"); },
       base + "/recordings?recording_id=a%26page%3D3%20b", "GET", std::nullopt},
      {"time-shift recordings", [] { return std::make_unique<KLTimeshiftInfoRecordingResponse>(Any(2), Any("5004")); },
       base + "/recordings?channel_id=2&program_id=5004", "GET", std::nullopt},
      {"time-shift recordings, no programme", [] { return std::make_unique<KLTimeshiftInfoRecordingResponse>(Any(2), Any()); },
       base + "/recordings", "GET", std::nullopt},
      {"all series", [&] { return seriesOf(std::nullopt, Any(), 1); }, base + "/series-recordings", "GET", std::nullopt},
      {"one series", [&] { return seriesOf(std::string("s&1"), Any(2), 1); },
       base + "/series-recordings?series_uid=s%261&channel_id=2", "GET", std::nullopt},
      {"one series, second page", [&] { return seriesOf(std::string("s-1"), Any(2), 2); },
       base + "/series-recordings?series_uid=s-1&channel_id=2&page=2", "GET", std::nullopt},
      {"all series, second page", [&] { return seriesOf(std::string("s-1"), Any(), 2); },
       base + "/series-recordings?page=2", "GET", std::nullopt},
      {"start programme recording", [] { return std::make_unique<KLStartUserRecordingResponse>(1, Any(7)); },
       base + "/recordings", "POST",
       KLOAuthParameters{{"device_uid", device_}, {"recording_type", "EPG"}, {"program_id", "7"}}},
      {"start instant recording", [] { return std::make_unique<KLStartUserRecordingResponse>(2, Any(42)); },
       base + "/recordings", "POST",
       KLOAuthParameters{{"device_uid", device_}, {"recording_type", "IN"}, {"channel_id", "42"}}},
      {"stop", [] { return std::make_unique<KLStopUserRecordingResponse>("9007"); },
       base + "/recordings/9007/stop?device_uid=" + device_, "PUT", std::nullopt},
      {"stop, id encoded", [] { return std::make_unique<KLStopUserRecordingResponse>("a/b?c"); },
       base + "/recordings/a%2Fb%3Fc/stop?device_uid=" + device_, "PUT", std::nullopt},
      {"delete", [] { return std::make_unique<KLDeleteUserRecordingResponse>("9007"); }, base + "/recordings/9007",
       "DELETE", KLOAuthParameters{{"device_uid", device_}}},
      {"start series", [] { return std::make_unique<KLStartUserSeriesRecordingResponse>(Any(5005), Any(3)); },
       base + "/series-recordings", "POST",
       KLOAuthParameters{{"device_uid", device_}, {"program_id", "5005"}, {"channel_id", "3"}}},
      {"delete series", [] { return std::make_unique<KLDeleteUserSeriesRecordingResponse>("s-reka", Any(2)); },
       base + "/series-recordings?series_uid=s-reka&channel_id=2&device_uid=" + device_, "DELETE", std::nullopt},
      {"adopt", [] { return std::make_unique<KLAdoptUserSeriesEpisodeResponse>("9010"); },
       base + "/series-recordings/adopt", "POST", KLOAuthParameters{{"device_uid", device_}, {"recording_id", "9010"}}},
      {"quota", [] { return std::make_unique<KLUserRecordingsQuotaResponse>(); }, base + "/recordings/quota", "GET",
       std::nullopt},
      {"reminders", [] { return std::make_unique<KLUserRemindersResponse>(); }, base + "/reminders", "GET",
       std::nullopt},
      {"set reminder", [] { return std::make_unique<KLSetUserReminderResponse>(Any(5009), Any(300)); },
       base + "/reminders/5009", "POST",
       KLOAuthParameters{{"device_uid", device_}, {"reminder_offset", "300"}, {"reminder_type", "normal"}}},
      {"delete reminder", [] { return std::make_unique<KLDeleteUserReminderResponse>(Any(5009)); },
       base + "/reminders/5009", "DELETE", KLOAuthParameters{{"device_uid", device_}}},
      {"bookmarks, first page", [&] { return bookmarks(1); }, base + "/bookmarks?page=1", "GET", std::nullopt},
      {"bookmarks, third page", [&] { return bookmarks(3); }, base + "/bookmarks?page=3", "GET", std::nullopt},
      {"set manual bookmark",
       [] { return std::make_unique<KLSetUserBookmarkResponse>("abc", 2, Any(125.7), "dev-1", std::nullopt, std::nullopt); },
       base + "/bookmarks/abc/125", "POST", KLOAuthParameters{{"device_uid", "dev-1"}, {"bookmark_type", "manual"}}},
      {"set auto bookmark with languages",
       [] {
         // The slash in the content uid is encoded as %2F, so the offset stays the segment right
         // after it. The language parameters appear only when they are given, subtitle before
         // audio.
         return std::make_unique<KLSetUserBookmarkResponse>("film 1/2", 1, Any(60), "dev-1", std::string("sl"),
                                                            std::string("en"));
       },
       base + "/bookmarks/film%201%2F2/60", "POST",
       KLOAuthParameters{{"device_uid", "dev-1"}, {"bookmark_type", "auto"}, {"subtitle_language", "sl"},
                         {"audio_language", "en"}}},
      {"delete bookmark", [] { return std::make_unique<KLDeleteUserBookmarkResponse>("abc", Any(125), 2, "dev-1"); },
       base + "/bookmarks/abc/125", "DELETE", KLOAuthParameters{{"device_uid", "dev-1"}, {"bookmark_type", "MANUAL"}}},
  };
  // All three checks are EXPECTs, so one run shows every part of a request that differs and
  // carries on with the remaining cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto request = c.make();
    EXPECT_EQ(request->requestUrl(), c.url);
    EXPECT_EQ(request->requestType(), c.method);
    EXPECT_EQ(request->requestParameters(), c.parameters);
  }
}

TEST_F(RecordingRequestsTest, UserRecordingsComeOverEveryPageAndAreCached) {
  signInProfile();
  // One call walks through the pages until no further page is named: eleven recordings arrive in
  // three requests.
  const auto ids = api().requestUserRecordings();
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()), simRecordingIds());
  // The comparison of sets above would not notice an id returned twice; the count does.
  EXPECT_EQ(ids.size(), 11u);
  const auto seen = sim_.requestsTo("PROGRAM_RECORDING_URL");
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].query, "");
  EXPECT_EQ(seen[1].query, "page=2");
  EXPECT_EQ(seen[2].query, "page=3");
  for (const auto& id : ids) EXPECT_TRUE(cached(id)) << id;

  // One by id asks for it alone and answers the record just cached.
  sim_.clearRequests();
  auto one = api().requestRecordingWithUid(ids[0]);
  ASSERT_TRUE(one);
  // Both sides are pointers, so this asks for the very same object and not just equal contents.
  // Screens holding the answer and later cache look-ups then share one record.
  EXPECT_EQ(one, cached(ids[0]));
  EXPECT_EQ(sim_.requestsTo("PROGRAM_RECORDING_URL").at(0).query, "recording_id=" + ids[0]);
  EXPECT_FALSE(api().requestRecordingWithUid("no-such"));
}

TEST_F(RecordingRequestsTest, TheListWithAnErrorTellsWhenItIsNotWhole) {
  ErrorPtr error;
  // Nobody is signed in yet. The result is just an empty list, and only the error, 10007,
  // separates this from a user who has no recordings.
  EXPECT_TRUE(api().requestUserRecordingsWithError(&error).empty());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 10007);

  signInProfile();
  // Cleared so that the 10007 from above cannot be mistaken for an error of the successful call.
  error.reset();
  EXPECT_EQ(api().requestUserRecordingsWithError(&error).size(), 11u);
  EXPECT_FALSE(error);

  // The second page fails: the first page's ids come back, with its error.
  sim_.addFault("GET", "PROGRAM_RECORDING_URL", Fault::delayed(std::chrono::milliseconds(0)));
  // Faults on one route are used up in order. The zero delay before this one takes the first
  // request and lets it be answered as usual, so the error body meets the second page.
  sim_.addFault("GET", "PROGRAM_RECORDING_URL", Fault::withErrorBody(500, 17, "Recordings are offline"));
  const auto firstPage = api().requestUserRecordingsWithError(&error);
  EXPECT_FALSE(firstPage.empty());
  // Fewer than eleven but not none: what was gathered before the failure is returned, so callers
  // must look at the error to know whether the list is whole.
  EXPECT_LT(firstPage.size(), 11u);
  ASSERT_TRUE(error);
  // The code comes from the error body, not from the HTTP status of 500.
  EXPECT_EQ(error->code(), 17);

  // A page that does not parse is a failure too.
  error.reset();
  // The status is 200 and the JSON is well formed, but "list" is a number. The shape of the answer
  // decides here, not the status.
  sim_.addFault("GET", "PROGRAM_RECORDING_URL", Fault::withStatus(200, R"({"list": 7})", kJson));
  EXPECT_TRUE(api().requestUserRecordingsWithError(&error).empty());
  ASSERT_TRUE(error);

  // The operation without an error keeps answering what it gathered.
  sim_.addFault("GET", "PROGRAM_RECORDING_URL", Fault::delayed(std::chrono::milliseconds(0)));
  sim_.addFault("GET", "PROGRAM_RECORDING_URL", Fault::withErrorBody(500, 17, "Recordings are offline"));
  // Compared with the earlier partial list element by element: both operations stop at the same
  // page and keep the same ids in the same order, and differ only in telling the caller.
  EXPECT_EQ(api().requestUserRecordings(), firstPage);
}

TEST_F(RecordingRequestsTest, ElementsThatDoNotMapAreSkipped) {
  signInProfile();
  sim_.addFault("GET", "PROGRAM_RECORDING_URL",
                Fault::withStatus(200,
                                  R"({"list": [{"idRecording": "a1", "recordingType": "EPG"},
                                      {"idRecording": "a2", "title": ["bad"]},
                                      {"idRecording": "a3", "recordingType": "IN"}], "nextPageLink": "null"})",
                                  kJson));
  // The record with a list as its title fails its own mapping and is dropped without touching its
  // neighbours. The next page link is the text "null", which ends the paging; following it would
  // have added ids from the simulator and broken this exact match.
  EXPECT_EQ(api().requestUserRecordings(), (std::vector<std::string>{"a1", "a3"}));
  EXPECT_TRUE(cached("a1"));
  EXPECT_FALSE(cached("a2"));
  EXPECT_EQ(cached("a3")->type(), KLRecordingTypeInstant);
}

TEST_F(RecordingRequestsTest, PagedLoopsEnd) {
  signInProfile();
  // A page that names itself as the next page again ends the loop.
  const std::string same = R"({"list": [{"idRecording": "x"}], "nextPageLink": "http://x/recordings?page=2"})";
  // The fault answers each request the same way. The first answer points to page 2, and page 2
  // points to page 2 again, so the loop stops after two requests instead of running forever. The
  // id "x" is then in the result twice, as ids are not made unique between pages.
  sim_.addFault("GET", "PROGRAM_RECORDING_URL", Fault::withStatus(200, same, kJson).everyTime());
  EXPECT_EQ(api().requestUserRecordings().size(), 2u);
  EXPECT_EQ(sim_.requestsTo("PROGRAM_RECORDING_URL").size(), 2u);
  // A page that does not parse ends it too, keeping what came before.
  sim_.clearFaults();
  sim_.clearRequests();
  // The answer does name a next page, but with "list" null it fails to parse, so the link is not
  // followed and one request is all that goes out.
  sim_.addFault("GET", "MOVIE_BOOKMARKS_URL", Fault::withStatus(200, R"({"list": null, "nextPageLink": "x"})", kJson));
  EXPECT_TRUE(api().requestUserBookmarks(nullptr).empty());
  EXPECT_EQ(sim_.requestsTo("MOVIE_BOOKMARKS_URL").size(), 1u);
}

// Operations whose answer carries the middleware's error object report a
// failure, whatever their kind of answer check.
TEST_F(RecordingRequestsTest, ErrorBodiesAreFailures) {
  signInProfile();
  const std::string errorBody = R"({"errors": [{"errorCode": 77, "errorMessage": "No", "exceptionMessage": "Refused"}]})";
  // Each operation is brought to one form: run returns true for success, whether the real call
  // answers a bool, an optional or a pointer. reportsError is false for the operations that take
  // no error argument; their functions ignore the pointer they are given.
  struct Case {
    const char* name;
    std::string method, route;
    std::function<bool(ErrorPtr*)> run;
    bool reportsError;
  };
  const Case cases[] = {
      {"stop", "PUT", "STOP_RECORDING_URL", [&](ErrorPtr*) { return api().requestStopRecording("9007"); }, false},
      {"delete", "DELETE", "DELETE_RECORDING_URL",
       [&](ErrorPtr* e) { return api().requestDeleteRecording("9001", e); }, true},
      {"delete series", "DELETE", "SERIES_RECORDINGS_URL",
       [&](ErrorPtr* e) { return api().requestDeleteSeriesRecording("s-reka", Any(2), e); }, true},
      {"start", "POST", "PROGRAM_RECORDING_URL",
       [&](ErrorPtr* e) { return api().requestStartRecordingForType(1, Any(5010), e).has_value(); }, true},
      {"start series", "POST", "SERIES_RECORDINGS_URL",
       [&](ErrorPtr* e) { return api().requestStartSeriesRecording(Any(5005), Any(3), e).has_value(); }, true},
      {"adopt", "POST", "ADOPT_SERIES_EPISODE_RECORDING_URL",
       [&](ErrorPtr* e) { return api().requestAdoptSeriesEpisode("9008", e) != nullptr; }, true},
      {"set reminder", "POST", "REMINDERS_PROGRAM_URL",
       [&](ErrorPtr* e) { return api().requestSetUserReminder(Any(5009), Any(300), e); }, true},
      {"delete reminder", "DELETE", "REMINDERS_PROGRAM_URL",
       [&](ErrorPtr* e) { return api().requestDeleteUserReminder(Any(5008), e); }, true},
      {"set bookmark", "POST", "MOVIE_BOOKMARKS_URL/{contentUid}/{offset}",
       [&](ErrorPtr*) { return api().requestSetUserBookmark(2, "abc", Any(1), "d", std::nullopt, std::nullopt).has_value(); },
       false},
      {"delete bookmark", "DELETE", "MOVIE_BOOKMARKS_URL/{contentUid}/{offset}",
       [&](ErrorPtr*) { return api().requestDeleteUserBookmarkForUid("film-101", Any(600), 2, "d"); }, false},
  };
  // Run with both statuses because an error object in the body has to count as a failure even when
  // the HTTP status says 200.
  for (int status : {200, 409}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << " answered " << status);
      sim_.addFault(c.method, c.route, Fault::withStatus(status, errorBody, kJson));
      // A fresh error for each case, so the code checked below can only come from this call.
      ErrorPtr error;
      EXPECT_FALSE(c.run(&error));
      if (c.reportsError) {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), 77);
      } else {
        EXPECT_FALSE(error);
      }
      // Drops a fault that was not used up, so a case that sent no request cannot leave its answer
      // to the next one.
      sim_.clearFaults();
    }
  }
  // Nothing changed in the simulator.
  EXPECT_EQ(simRecordingIds().size(), 11u);
  EXPECT_EQ(catalogue()->reminders(1001).size(), 2u);

  // A request that times out (the executor's "Networking" 522 answer) is a
  // failure too, never a success the middleware did not give.
  setRequestTimeout(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.name << " timed out");
    // The gate holds the answer back for as long as it is closed. Each case gets its own, so
    // opening one cannot let another case's answer through.
    auto gate = std::make_shared<sim::FaultGate>();
    sim_.addFault(c.method, c.route, Fault::heldAt(gate));
    ErrorPtr error;
    EXPECT_FALSE(c.run(&error));
    if (c.reportsError) {
      // Only the presence of an error is checked, since its code comes from the timeout and not
      // from a middleware body.
      EXPECT_TRUE(error);
    }
    sim_.clearFaults();
    // Opened only after the call has returned. Opening it earlier would let the answer arrive in
    // time, and leaving it closed would keep the held request waiting.
    gate->open();
  }
}

TEST_F(RecordingRequestsTest, InstantRecordingLifecycle) {
  signInProfile();
  const auto quotaBefore = api().requestRecordingsQuotaInfo();
  ASSERT_TRUE(quotaBefore);
  // The quota counts seconds: an instant recording takes its two hours.
  const std::int64_t freeBefore = quotaBefore->temporaryFree().intValue();
  EXPECT_EQ(freeBefore, catalogue()->quota(1001)["temporary"]["free"].get<std::int64_t>());

  ErrorPtr error;
  const auto id = api().requestStartRecordingForType(2, Any(4), &error);
  ASSERT_TRUE(id) << (error ? error->localizedDescription() : "");
  // Copied at once, because listing recordings uses the same route name and the calls below would
  // add newer entries to it.
  const auto start = sim_.requestsTo("PROGRAM_RECORDING_URL").back();
  EXPECT_EQ(start.method, "POST");
  EXPECT_EQ(pairsOf(start.body), (std::vector<std::pair<std::string, std::string>>{
                                     {"device_uid", device_}, {"recording_type", "IN"}, {"channel_id", "4"}}));
  // The whole two hours, 2 * 3600 = 7200 seconds, are taken from the quota at the start, not
  // little by little while the recording runs.
  EXPECT_EQ(api().requestRecordingsQuotaInfo()->temporaryFree().intValue(), freeBefore - 7200);

  auto ids = api().requestUserRecordings();
  EXPECT_NE(std::find(ids.begin(), ids.end(), *id), ids.end());
  // Asked for by its id, because the start operation answers only the id and the type and end date
  // come with the record.
  auto running = api().requestRecordingWithUid(*id);
  ASSERT_TRUE(running);
  EXPECT_EQ(running->type(), KLRecordingTypeInstant);
  EXPECT_TRUE(running->isInstantRecordingRunning());
  // One instant recording per channel at a time.
  EXPECT_FALSE(api().requestStartRecordingForType(2, Any(4), &error));
  ASSERT_TRUE(error);

  EXPECT_TRUE(api().requestStopRecording(*id));
  // Fetched anew: stopping changes the record in the middleware, and the new end date has to be
  // read before the view can answer that it no longer runs.
  EXPECT_FALSE(api().requestRecordingWithUid(*id)->isInstantRecordingRunning());
  // A stopped recording cannot be stopped again.
  EXPECT_FALSE(api().requestStopRecording(*id));

  // The refused second start left its error here; without the reset the check after the deletion
  // would fail for the wrong reason.
  error.reset();
  EXPECT_TRUE(api().requestDeleteRecording(*id, &error));
  EXPECT_FALSE(error);
  // Checked on both sides, first in the simulator's store and then in a newly requested list, so a
  // deletion made only in the app or only in the middleware would show.
  EXPECT_EQ(simRecordingIds().count(*id), 0u);
  ids = api().requestUserRecordings();
  EXPECT_EQ(std::find(ids.begin(), ids.end(), *id), ids.end());
  // What it did not record came back at the stop, the rest at the deletion (to the second).
  EXPECT_NEAR(static_cast<double>(api().requestRecordingsQuotaInfo()->temporaryFree().intValue()),
              static_cast<double>(freeBefore), 1.0);
  // Deleting what is gone: the middleware's refusal comes out.
  EXPECT_FALSE(api().requestDeleteRecording(*id, &error));
  ASSERT_TRUE(error);
  // The refusal carries the simulator's own code, so the error reaches the caller unchanged.
  EXPECT_EQ(error->code(), sim::ErrorCode::NotFound);
}

TEST_F(RecordingRequestsTest, ProgrammeRecordingAndQuota) {
  signInProfile();
  auto quota = api().requestRecordingsQuotaInfo();
  ASSERT_TRUE(quota);
  // Seconds of recording time: 20 hours kept, less Marko's six programmes; 10 hours of series, less Reka's two episodes.
  const auto seeded = catalogue()->quota(1001);
  // 20 * 3600 is 72,000 seconds; the limit is the full allowance and does not shrink as recordings
  // are made.
  EXPECT_EQ(quota->pernamentLimit().intValue(), 20 * 3600);
  EXPECT_EQ(quota->pernamentFree().intValue(), seeded["permanent"]["free"].get<std::int64_t>());
  // The equality above would also hold if the simulator charged nothing. This one shows that the
  // seeded recordings were really taken off.
  EXPECT_LT(quota->pernamentFree().intValue(), 20 * 3600);
  EXPECT_EQ(quota->seriesFree().intValue(), seeded["series"]["free"].get<std::int64_t>());
  EXPECT_LT(quota->seriesFree().intValue(), 10 * 3600);

  const auto id = api().requestStartRecordingForType(1, Any(5010), nullptr);
  ASSERT_TRUE(id);
  // The body says "EPG" and names a programme but no channel, although type 1 was asked for.
  EXPECT_EQ(pairsOf(sim_.requestsTo("PROGRAM_RECORDING_URL").back().body),
            (std::vector<std::pair<std::string, std::string>>{
                {"device_uid", device_}, {"recording_type", "EPG"}, {"program_id", "5010"}}));
  auto recording = api().requestRecordingWithUid(*id);
  ASSERT_TRUE(recording);
  EXPECT_EQ(recording->programId(), Any(5010));
  EXPECT_EQ(recording->title(), "Koncert");
  const auto kept = *catalogue()->recording(1001, *id);
  // The simulator keeps milliseconds while the quota counts seconds. A start and end 5,400,000
  // apart, for example, would charge 5400.
  const std::int64_t length = (kept["end"].get<std::int64_t>() - kept["start"].get<std::int64_t>()) / 1000;
  // The whole programme is charged as soon as it is booked. The earlier quota record is a
  // snapshot, so it still holds the value from before.
  EXPECT_EQ(api().requestRecordingsQuotaInfo()->pernamentFree().intValue(), quota->pernamentFree().intValue() - length);

  // Without quota the middleware refuses, and its error comes out.
  catalogue()->setQuota(1001, {{"permanent", {{"free", 0}, {"limit", 10}}}});
  ErrorPtr error;
  EXPECT_FALSE(api().requestStartRecordingForType(1, Any(5011), &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), sim::RecordingCatalogue::kQuotaExceeded);
  // A quota without one of its parts reads that part as nothing.
  EXPECT_TRUE(api().requestRecordingsQuotaInfo()->seriesFree().isNull());
}

TEST_F(RecordingRequestsTest, SeriesRecordingsAndAdoption) {
  signInProfile();
  const std::string kitchenChannel = std::to_string(kKitchenChannel);
  // The call answers the request object itself, which holds the series map or the error. An empty
  // uid and a null channel ask for all series.
  auto all = api().requestUserSeries(std::nullopt, Any());
  ASSERT_TRUE(all->series());
  ASSERT_EQ(all->series()->size(), 1u);
  // The map key joins the series uid and the channel id with a dash, so a look-up needs both.
  auto reka = (*all->series())["s-reka-" + std::to_string(kRekaChannel)].getObject<KLSeriesRecordingsInfo>();
  ASSERT_TRUE(reka);
  const auto episodes = reka->episodeIds();
  ASSERT_EQ(episodes.size(), 3u) << "an earlier season's episode and two of this one";
  // No recordings request has been made in this test, so these records can only have been cached
  // by the series request.
  for (const auto& id : episodes) EXPECT_EQ(cached(id)->seriesUid(), "s-reka");

  ErrorPtr error;
  // The caller names one programme and its channel, and the answer is the uid of the series that
  // programme belongs to. The calls below use that uid.
  const auto uid = api().requestStartSeriesRecording(Any(5005), Any(kKitchenChannel), &error);
  EXPECT_EQ(uid, "s-kuhinja");
  auto kitchen = api().requestUserSeries(*uid, Any(kKitchenChannel));
  EXPECT_EQ(sim_.requestsTo("SERIES_RECORDINGS_URL").back().query, "series_uid=s-kuhinja&channel_id=" + kitchenChannel);
  ASSERT_TRUE(kitchen->series());
  ASSERT_EQ(kitchen->series()->size(), 1u);
  auto info = (*kitchen->series())["s-kuhinja-" + kitchenChannel].getObject<KLSeriesRecordingsInfo>();
  ASSERT_TRUE(info);
  // A copy of the ids as they are before the adoption. Later requests replace info, but the checks
  // at the end still need both the adopted id and one that stayed.
  const auto kitchenEpisodes = info->episodeIds();
  ASSERT_EQ(kitchenEpisodes.size(), 3u);

  // Adopting an episode makes it a recording of its own.
  auto adopted = api().requestAdoptSeriesEpisode(kitchenEpisodes[0], &error);
  ASSERT_TRUE(adopted);
  EXPECT_EQ(adopted->id(), kitchenEpisodes[0]);
  // Adoption keeps the id but changes the record: it becomes a time-shift recording and loses its
  // series uid.
  EXPECT_EQ(adopted->type(), KLRecordingTypeTimeshift);
  EXPECT_FALSE(adopted->seriesUid());
  // The adopted record must replace the cached episode, or look-ups by this id would go on showing
  // it as part of the series.
  EXPECT_EQ(cached(kitchenEpisodes[0]), adopted);
  // The map from the earlier request does not follow changes in the middleware, so the series is
  // asked for again and now has two episodes.
  kitchen = api().requestUserSeries(*uid, Any(kKitchenChannel));
  info = (*kitchen->series())["s-kuhinja-" + kitchenChannel].getObject<KLSeriesRecordingsInfo>();
  EXPECT_EQ(info->episodeIds().size(), 2u);
  // An adopted recording is no episode any more.
  EXPECT_FALSE(api().requestAdoptSeriesEpisode(kitchenEpisodes[0], &error));

  // Cancelling the series takes its remaining episodes with it.
  EXPECT_TRUE(api().requestDeleteSeriesRecording(*uid, Any(kKitchenChannel), &error));
  const auto cancel = sim_.requestsTo("SERIES_RECORDINGS_URL").back();
  EXPECT_EQ(cancel.method, "DELETE");
  // For this deletion the parameters travel in the URL, the device last, and the body stays empty.
  EXPECT_EQ(cancel.query, "series_uid=s-kuhinja&channel_id=" + kitchenChannel + "&device_uid=" + device_);
  EXPECT_TRUE(cancel.body.empty());
  kitchen = api().requestUserSeries(*uid, Any(kKitchenChannel));
  ASSERT_TRUE(kitchen->series());
  // No matching series gives an empty map. A null map is kept for a request that failed, so the
  // two can be told apart.
  EXPECT_TRUE(kitchen->series()->empty());
  const auto left = simRecordingIds();
  // The adopted recording outlives its former series, while an episode that was never adopted goes
  // with it.
  EXPECT_EQ(left.count(kitchenEpisodes[0]), 1u);
  EXPECT_EQ(left.count(kitchenEpisodes[1]), 0u);
  // The series is already gone, so a second cancellation is refused and not treated as done.
  EXPECT_FALSE(api().requestDeleteSeriesRecording(*uid, Any(kKitchenChannel), &error));
}

TEST_F(RecordingRequestsTest, SeriesListWithAnErrorKeepsNoSeries) {
  signInProfile();
  sim_.addFault("GET", "SERIES_RECORDINGS_URL", Fault::withErrorBody(404, 6, "Not found"));
  auto request = api().requestUserSeries(std::nullopt, Any());
  // A failure leaves the map null rather than empty. The error stays on the returned request
  // object, with code 6 from the body and not the status 404.
  EXPECT_FALSE(request->series());
  ASSERT_TRUE(request->error());
  EXPECT_EQ(request->error()->code(), 6);
}

TEST_F(RecordingRequestsTest, TimeshiftRecordingsOfAProgramme) {
  signInProfile();
  const std::string rekaChannel = std::to_string(kRekaChannel);
  auto recordings = api().requestTimeshiftRecordingForChannelId(Any(kRekaChannel), Any(5004));
  ASSERT_TRUE(recordings);
  ASSERT_EQ(recordings->size(), 1u);
  // The answer is keyed by recording id, and the simulator forms this one from the channel and
  // programme ids.
  auto info = (*recordings)["ts-" + rekaChannel + "-5004"].getObject<KLRecordingInfo>();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->type(), KLRecordingTypeTimeshift);
  EXPECT_EQ(sim_.requestsTo("PROGRAM_RECORDING_URL").back().query, "channel_id=" + rekaChannel + "&program_id=5004");
  // These recordings are only handed back and do not enter the cache that look-ups by id use.
  EXPECT_FALSE(cached("ts-" + rekaChannel + "-5004"));
  // A programme still to come has none.
  EXPECT_TRUE(api().requestTimeshiftRecordingForChannelId(Any(kRekaChannel), Any(5009))->empty());
  sim_.addFault("GET", "PROGRAM_RECORDING_URL", Fault::malformedBody());
  // An answer that cannot be read gives null, while a programme without recordings gives an empty
  // map, as checked just above.
  EXPECT_FALSE(api().requestTimeshiftRecordingForChannelId(Any(kRekaChannel), Any(5004)));
}

TEST_F(RecordingRequestsTest, RemindersAddAndRemove) {
  signInProfile();
  long status = 0;
  auto reminders = api().requestReminders(&status);
  EXPECT_EQ(status, 200);
  ASSERT_TRUE(reminders);
  // The reminders are keyed by programme id as text, although the requests take that id as an Any
  // value.
  EXPECT_EQ(reminders->keys(), (std::vector<std::string>{"5008", "5010"}));
  auto first = (*reminders)["5008"].getObject<KLUserReminder>();
  EXPECT_EQ(first->type(), KLReminderTypeNormal);
  EXPECT_EQ(first->activationTime(), Any(300));

  ErrorPtr error;
  EXPECT_TRUE(api().requestSetUserReminder(Any(5009), Any(600), &error));
  // The activation time goes out under the name reminder_offset. Its value, 600, comes back as the
  // activation time of the new reminder below.
  EXPECT_EQ(pairsOf(sim_.requestsTo("REMINDERS_PROGRAM_URL").back().body),
            (std::vector<std::pair<std::string, std::string>>{
                {"device_uid", device_}, {"reminder_offset", "600"}, {"reminder_type", "normal"}}));
  reminders = api().requestReminders(nullptr);
  ASSERT_EQ(reminders->size(), 3u);
  EXPECT_EQ((*reminders)["5009"].getObject<KLUserReminder>()->activationTime(), Any(600));

  EXPECT_TRUE(api().requestDeleteUserReminder(Any(5009), &error));
  EXPECT_FALSE(error);
  EXPECT_EQ(api().requestReminders(nullptr)->size(), 2u);
  // The first deletion succeeded without touching the error. The repeated one has nothing left to
  // delete and must report a failure.
  EXPECT_FALSE(api().requestDeleteUserReminder(Any(5009), &error));
  ASSERT_TRUE(error);

  // No answer: the status still comes out.
  sim_.addFault("GET", "REMINDERS_URL", Fault::withStatus(503));
  // The null answer alone does not say why there are no reminders; the status is written even when
  // the request fails.
  EXPECT_FALSE(api().requestReminders(&status));
  EXPECT_EQ(status, 503);
}

TEST_F(RecordingRequestsTest, BookmarksComeInPagesWithUniqueIds) {
  signInProfile();
  long status = 0;
  const auto bookmarks = api().requestUserBookmarks(&status);
  EXPECT_EQ(status, 200);
  ASSERT_EQ(bookmarks.size(), 7u);
  // The bookmarks are numbered as they are gathered, 0 to 6, and the count runs on over the three
  // pages. Starting again on each page would repeat ids.
  for (std::size_t i = 0; i < bookmarks.size(); ++i) EXPECT_EQ(bookmarks[i]->id(), Any(static_cast<int>(i)));
  EXPECT_EQ(bookmarks[0]->contentUid(), "film-101");
  EXPECT_EQ(bookmarks[6]->contentUid(), "film-105");
  const auto seen = sim_.requestsTo("MOVIE_BOOKMARKS_URL");
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].query, "page=1");
  EXPECT_EQ(seen[2].query, "page=3");
}

TEST_F(RecordingRequestsTest, BookmarkPagesSkipWhatDoesNotMapAndStopAtAFailedPage) {
  signInProfile();
  // Four elements, of which the second has an object where a text belongs. The next page link
  // leads to the second fault, a bare 404.
  sim_.addFault("GET", "MOVIE_BOOKMARKS_URL",
                Fault::withStatus(200,
                                  R"({"list": [{"contentUid": "a"}, {"contentUid": {"x": 1}}, {"contentUid": "c"},
                                      {"contentUid": "d"}], "nextPageLink": "http://x/bookmarks?page=2"})",
                                  kJson));
  sim_.addFault("GET", "MOVIE_BOOKMARKS_URL", Fault::withStatus(404));
  long status = 0;
  const auto bookmarks = api().requestUserBookmarks(&status);
  // The status belongs to the last page asked for, so it reads 404 even though the first page was
  // answered with 200 and its bookmarks are returned.
  EXPECT_EQ(status, 404);
  ASSERT_EQ(bookmarks.size(), 3u);
  EXPECT_EQ(bookmarks[0]->id(), Any(0));
  // The skipped element takes no number: "a" is 0, "c" is 1 and "d" is 2, without a gap.
  EXPECT_EQ(bookmarks[1]->id(), Any(1));
  EXPECT_EQ(bookmarks[2]->contentUid(), "d");
  EXPECT_EQ(bookmarks[2]->id(), Any(2));
}

TEST_F(RecordingRequestsTest, SetAndDeleteBookmark) {
  signInProfile();
  // On success the call answers the content uid it was given; a failure gives an empty optional.
  const auto uid = api().requestSetUserBookmark(2, "abc", Any(125), device_, std::nullopt, std::nullopt);
  EXPECT_EQ(uid, "abc");
  auto set = sim_.requestsTo("MOVIE_BOOKMARKS_URL/{contentUid}/{offset}").back();
  EXPECT_EQ(set.path, "/restapi/rest/1/users/1001/bookmarks/abc/125");
  EXPECT_EQ(pairsOf(set.body),
            (std::vector<std::pair<std::string, std::string>>{{"device_uid", device_}, {"bookmark_type", "manual"}}));
  // A content uid with reserved characters stays one path segment.
  EXPECT_EQ(api().requestSetUserBookmark(1, "rec/9 x", Any(30), device_, std::string("sl"), std::nullopt), "rec/9 x");
  auto all = api().requestUserBookmarks(nullptr);
  // Seven seeded bookmarks and the two just set. New ones are listed last, so the second is at
  // index 8, its uid decoded again to "rec/9 x".
  ASSERT_EQ(all.size(), 9u);
  EXPECT_EQ(all[8]->contentUid(), "rec/9 x");
  EXPECT_EQ(all[8]->subtitleLanguage(), "sl");

  EXPECT_TRUE(api().requestDeleteUserBookmarkForUid("abc", Any(125), 2, device_));
  auto removal = sim_.requestsTo("MOVIE_BOOKMARKS_URL/{contentUid}/{offset}").back();
  EXPECT_EQ(removal.method, "DELETE");
  // The request object lists these as parameters, yet for a DELETE they arrive in the query. The
  // type word is upper case here, while setting a bookmark sent it in lower case.
  EXPECT_EQ(removal.query, "device_uid=" + device_ + "&bookmark_type=MANUAL");
  // A bookmark is named by content uid, offset and type together, so the values repeat those it
  // was set with.
  EXPECT_TRUE(api().requestDeleteUserBookmarkForUid("rec/9 x", Any(30), 1, device_));
  EXPECT_EQ(api().requestUserBookmarks(nullptr).size(), 7u);
  EXPECT_FALSE(api().requestDeleteUserBookmarkForUid("abc", Any(125), 2, device_));
}

TEST_F(RecordingRequestsTest, NothingIsSentWithoutAProfile) {
  ErrorPtr error;
  // Starts at a value no answer would give, so the check at the end shows that the calls left it
  // untouched.
  long status = -1;
  EXPECT_TRUE(api().requestUserRecordings().empty());
  EXPECT_FALSE(api().requestRecordingWithUid("9001"));
  EXPECT_FALSE(api().requestRecordingsQuotaInfo());
  EXPECT_FALSE(api().requestStartRecordingForType(2, Any(1), &error));
  EXPECT_FALSE(api().requestStopRecording("9001"));
  EXPECT_FALSE(api().requestDeleteRecording("9001", &error));
  EXPECT_FALSE(api().requestTimeshiftRecordingForChannelId(Any(1), Any(2)));
  // This call hands back its request object even when nothing was sent, so callers check series()
  // and not the pointer. The status then stays 0.
  auto series = api().requestUserSeries(std::nullopt, Any());
  ASSERT_TRUE(series);
  EXPECT_FALSE(series->series());
  EXPECT_EQ(series->httpStatusCode(), 0);
  EXPECT_FALSE(api().requestReminders(&status));
  EXPECT_TRUE(api().requestUserBookmarks(&status).empty());
  EXPECT_FALSE(api().requestDeleteUserReminder(Any(1), &error));
  EXPECT_EQ(status, -1);
  // Without a profile these calls fail silently. An error is not set, unlike in
  // requestUserRecordingsWithError, which gives 10007, so callers must go by the result itself.
  EXPECT_FALSE(error);
  EXPECT_TRUE(sim_.requests().empty());
}

TEST_F(RecordingRequestsTest, EachProfileSeesItsOwnRecordings) {
  signInProfile();
  // Gives the first profile one more recording before the switch, so anything carried over would
  // show in the second profile's list.
  EXPECT_TRUE(api().requestStartRecordingForType(2, Any(9), nullptr));
  auto lanaToken = sim_.signIn(1002);
  auto lana = std::make_shared<KLUser>(Any(1002), Any(1));
  lana->setAccessToken(std::make_shared<KLOAuthToken>(lanaToken.key, lanaToken.secret));
  // Replaces the active user without signing the first one out. The user id in the paths and the
  // token must both come from the new user for the next requests to succeed.
  KLUserManager::sharedInstance().activateUser(lana);
  const auto ids = api().requestUserRecordings();
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(api().requestRecordingWithUid(ids[0])->programId(), Any(5002));
  EXPECT_EQ(api().requestUserBookmarks(nullptr).size(), 1u);
  // A profile without reminders gets an empty map, not null.
  EXPECT_TRUE(api().requestReminders(nullptr)->empty());
}

// The least of the recording manager and the guide manager's reminders
// that the request layer's records rely on.
TEST_F(RecordingRequestsTest, RecordingManagerLookUps) {
  signInProfile();
  ErrorPtr error;
  // Not cached: asked for, then cached.
  auto first = KLRecordingManager::getRecordingById("9001", &error);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->title(), "Dnevnik");
  EXPECT_TRUE(cached("9001"));
  sim_.clearRequests();
  // The records inside the views are compared, since each look-up may wrap the same cached record
  // in a view of its own. The empty request log shows that the cache answered.
  EXPECT_EQ(KLRecordingManager::getRecordingById("9001", &error)->recordingInfo(), first->recordingInfo());
  EXPECT_TRUE(sim_.requests().empty());
  EXPECT_FALSE(KLRecordingManager::getRecordingById("nope", &error));
  ASSERT_TRUE(error);
  // An id the middleware does not know gives the manager's own code, 20002.
  EXPECT_EQ(error->code(), 20002);

  // The programme map holds the user's time-shift ("EPG") and series recordings.
  auto byProgramme = KLRecordingManager::getRecordingByProgramId(Any(5005), nullptr);
  ASSERT_TRUE(byProgramme);
  EXPECT_EQ(byProgramme->programId(), Any(5005));
  EXPECT_TRUE(KLRecordingManager::getRecordingByProgramId(Any(5003), nullptr));
  // Programme 5010 has a reminder but no recording at this point, so the map has no entry for it.
  EXPECT_FALSE(KLRecordingManager::getRecordingByProgramId(Any(5010), nullptr));
  sim_.clearRequests();
  KLRecordingManager::fetchUserRecordingsCacheData();
  // The look-ups by programme have already filled the map, so fetching it again finds it in place
  // and sends nothing.
  EXPECT_TRUE(sim_.requests().empty());

  // Time-shift limits from a fresh cached map.
  auto map = std::make_shared<KLChannelTimeshiftInfoMap>();
  (*map)[2] = KLChannelTimeshiftInfo::initWithDictionary(platform::base::Dictionary{{"channelId", 2}, {"expiration", 600}},
                                                         nullptr);
  // Placed straight into the cache under the key "1", so the limits can be looked up without first
  // requesting them.
  KLCacheManager::sharedInstance().setObject(map, "1", KLCacheType::TIMESHIFT_INFO);
  // The failed look-up of "nope" left its error here, so it is cleared before the next check that
  // there is none.
  error.reset();
  EXPECT_EQ(KLRecordingManager::getTimeshiftInfoForChannelId(Any(2), &error), (*map)[2]);
  EXPECT_FALSE(error);
  EXPECT_FALSE(KLRecordingManager::getTimeshiftInfoForChannelId(Any(3), &error));
  ASSERT_TRUE(error);
  // The map is there but has no entry for channel 3: the answer is null with code 20017, not a
  // default limit.
  EXPECT_EQ(error->code(), 20017);
}

TEST_F(RecordingRequestsTest, GuideManagerReminders) {
  signInProfile();
  ErrorPtr error;
  auto reminders = KLEpgManager::getReminders(&error);
  EXPECT_FALSE(error);
  ASSERT_EQ(reminders.size(), 2u);
  // The manager returns the reminders as a list with the earlier start first, whereas the request
  // layer answers a map by programme id.
  EXPECT_LT(*reminders[0]->startDate(), *reminders[1]->startDate());
  EXPECT_EQ(KLEpgManager::getReminderByProgramId(Any(5010))->programId(), Any(5010));
  EXPECT_FALSE(KLEpgManager::getReminderByProgramId(Any(5001)));
  sim_.clearRequests();
  KLEpgManager::getReminders(nullptr);
  // The second call, made without an error pointer, is answered from what the first one kept.
  EXPECT_TRUE(sim_.requests().empty());

  // Once dropped, a failure with nothing cached answers nothing and 10000.
  KLEpgManager::sharedInstance().invalidateReminders();
  sim_.addFault("GET", "REMINDERS_URL", Fault::withStatus(404));
  EXPECT_TRUE(KLEpgManager::getReminders(&error).empty());
  ASSERT_TRUE(error);
  // The manager reports its own code here, not the HTTP status 404.
  EXPECT_EQ(error->code(), 10000);
}

}  // namespace
}  // namespace lumidor
