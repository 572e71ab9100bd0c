// The REST API manager: the session guard, its own operations, paging, the
// stale-cache rule and reachability.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "app/middleware/MiddlewareTestSupport.h"
#include "core/KLCacheManager.h"
#include "middleware/records/KLStatisticsEvent.h"
#include "middleware/rest/KLNetworking.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "platform/base/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/JSON.h"
#include "platform/net/NetworkReachability.h"
#include "platform/ui/Image.h"
#include "middleware/records/KLMediaResource.h"
#include "support/LogCapture.h"

namespace lumidor {
namespace {

using platform::base::Any;
using sim::Fault;
using testing::TestRequest;

// Adds nothing to the middleware fixture but a suite name, and serves as the base of the paging
// and stale-cache fixtures further down.
class KLRestAPIManagerTest : public testing::MiddlewareTest {};

TEST_F(KLRestAPIManagerTest, NothingIsSentWithoutASignedInProfile) {
  platform::testing::LogCapture log;
  auto& api = KLRestAPIManager::sharedInstance();
  auto resource = std::make_shared<KLMediaResource>();
  resource->setOriginSrc(baseUrl() + "/restapi/media/m1/source");

  EXPECT_FALSE(api.checkIfValidSession());
  EXPECT_FALSE(api.requestConfiguration());
  EXPECT_FALSE(api.requestImageForUrl(baseUrl() + "/images/a.png"));
  EXPECT_FALSE(api.requestTokenizationMediaResource(resource));
  api.postStatistics({std::make_shared<KLStatisticsEvent>(1)});
  // A second manager built on the same user manager has to refuse as well, so the guard is not
  // tied to the shared instance.
  auto other = KLRestAPIManager::initWithUserManager(KLUserManager::sharedInstance());
  EXPECT_FALSE(other->requestConfiguration());

  platform::dispatch::Group drained;  // the statistics upload would run on the global queue
  // An empty block sent through the global queue and waited for, which gives an upload queued by
  // mistake the chance to start before the request log is read.
  drained.async(platform::dispatch::global(), [] {});
  drained.wait(10);
  EXPECT_TRUE(sim_.requests().empty());
  // One line for each guarded call above: the session check, two configuration requests, the
  // image, the tokenization and the statistics. A new guarded call added before this point raises
  // the number. The configuration update comes after the count, so whatever it logs is not
  // included.
  EXPECT_EQ(log.count("KLRestAPIManager tried to access an API call with invalid session data!"), 6u);
  EXPECT_FALSE(KLConfigurationManager::sharedInstance().updateDataFromServer());
}

TEST_F(KLRestAPIManagerTest, ConfigurationOfTheActiveRegion) {
  signInProfile();
  // Signing in may leave requests in the log, and the checks below expect exactly one.
  sim_.clearRequests();
  auto answer = KLRestAPIManager::sharedInstance().requestConfiguration();
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)["core.client.PARENTAL_UNLOCK_DURATION"].stringValue(), "15");
  const auto seen = sim_.requestsTo("CONFIGURATION_URL");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/restapi/rest/1/configuration");
  EXPECT_EQ(seen[0].status, 200);

  // An error answer gives nothing.
  sim_.addFault("GET", "CONFIGURATION_URL", Fault::withStatus(503));
  EXPECT_FALSE(KLRestAPIManager::sharedInstance().requestConfiguration());
}

TEST_F(KLRestAPIManagerTest, ImageAndMediaSigning) {
  signInProfile();
  auto& api = KLRestAPIManager::sharedInstance();
  auto image = api.requestImageForUrl(baseUrl() + "/images/avatars/a.png");
  ASSERT_TRUE(image);
  // The width shows that the answer was decoded into an image and not merely received.
  EXPECT_EQ(image->pixelWidth(), 8u);
  EXPECT_FALSE(api.requestImageForUrl(baseUrl() + "/no/such/image.png"));

  auto resource = std::make_shared<KLMediaResource>();
  resource->setOriginSrc(baseUrl() + "/restapi/media/m1/source");
  auto signature = api.requestTokenizationMediaResource(resource);
  ASSERT_TRUE(signature);
  // rfind with position 0 matches only at the start, which makes this a prefix test. The token
  // after "token=" is left open.
  EXPECT_EQ((*signature)["url"].stringValue().rfind(baseUrl() + "/streams/m1/index.m3u8?token=", 0), 0u);
  EXPECT_GT((*signature)["expiresAt"].intValue(), 0);

  // An error answer gives an empty result, so the caller never sees the error body as if it were a
  // signature.
  sim_.addFault("GET", "/restapi/media/m1/source", Fault::withErrorBody(404, 6, "Not found"));
  EXPECT_FALSE(api.requestTokenizationMediaResource(resource));
}

TEST_F(KLRestAPIManagerTest, StatisticsAreUploadedInTheBackground) {
  signInProfile();
  // Adds a field of its own through the virtual toDictionary(). Finding channelId in the upload
  // shows that the manager serializes events through that method and keeps what a subclass adds.
  class Watched : public KLStatisticsEvent {
   public:
    explicit Watched(int channel) : KLStatisticsEvent(3), channel_(channel) {}
    platform::base::Dictionary toDictionary() const override {
      auto d = KLStatisticsEvent::toDictionary();
      d.set("channelId", channel_);
      return d;
    }

   private:
    int channel_;
  };
  KLRestAPIManager::sharedInstance().postStatistics({std::make_shared<Watched>(5), std::make_shared<Watched>(9)});
  // Waits for a recorded request that has a status, not just for its arrival, because the status
  // is read below. The upload runs on another queue, so without the wait the log could still be
  // empty.
  ASSERT_TRUE(sim_.waitForRequest([](const sim::RecordedRequest& r) { return r.route == "core.statistics.URL" && r.status; },
                                  std::chrono::seconds(10)));
  const auto seen = sim_.requestsTo("core.statistics.URL");
  // Two events but one POST: they travel together as a JSON array in the form field "data".
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].path, "/restapi/rest/1/users/1001/statistics");
  EXPECT_EQ(seen[0].status, 204);
  const auto form = seen[0].formParams();
  ASSERT_EQ(form.count("data"), 1u);
  const auto events = platform::foundation::JSONSerialization::parse(form.find("data")->second);
  ASSERT_TRUE(events && events->isArray());
  ASSERT_EQ(events->getArray()->size(), 2u);
  // The array keeps the order in which the events were passed, so index 1 is the event made with
  // channel 9.
  EXPECT_EQ((*events)[1]["channelId"].intValue(), 9);
  EXPECT_EQ((*events)[0]["eventId"].intValue(), 3);
}

TEST_F(KLRestAPIManagerTest, ThemePackageIsFetchedUnsignedAndRevalidated) {
  KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(
      platform::base::Dictionary{{"local.THEME_URL", baseUrl() + "/restapi/themes/{regionId}/theme@{scale}x.zip"}},
      true);
  auto& api = KLRestAPIManager::sharedInstance();
  // Collects what the callbacks deliver. They are counted rather than flagged, so that a callback
  // running twice is noticed.
  struct Outcome {
    int successes = 0, failures = 0;
    long status = 0;
    std::optional<Any::Data> data;
    platform::base::ErrorPtr error;
    bool onMain = true;
  };
  // The callbacks hold a reference to the caller's Outcome, so it has to outlive them. The main
  // loop runs for up to 10 seconds until one callback has come, and draining it afterwards lets a
  // surplus one show up in the counts.
  auto fetch = [&api](Outcome& out) {
    api.requestThemePackageWithSuccess(
        [&out](const std::optional<Any::Data>& data, const Any& status) {
          ++out.successes;
          out.status = static_cast<long>(status.intValue());
          out.data = data;
          // The flag starts true and is combined with "and", so a single callback off the main
          // thread leaves it false for good.
          out.onMain = out.onMain && platform::dispatch::isMainThread();
        },
        [&out](platform::base::ErrorPtr error) {
          ++out.failures;
          out.error = error;
          out.onMain = out.onMain && platform::dispatch::isMainThread();
        });
    EXPECT_TRUE(platform::dispatch::runMainUntil([&out] { return out.successes + out.failures > 0; }, 10));
    platform::dispatch::drainMain();
  };

  Outcome first;  // not session-guarded: without a profile the region is "default"
  fetch(first);
  EXPECT_EQ(first.successes, 1);
  EXPECT_EQ(first.status, 200);
  EXPECT_TRUE(first.onMain);
  ASSERT_TRUE(first.data);
  // Also keeps begin() + 4 in the next line inside the data.
  ASSERT_GT(first.data->size(), 4u);  // the package: a zip archive
  EXPECT_EQ(std::string(first.data->begin(), first.data->begin() + 4), std::string("PK\x03\x04", 4));

  Outcome second;  // the stored Last-Modified goes back and the package is unchanged
  fetch(second);
  EXPECT_EQ(second.successes, 1);
  // An unchanged package is reported as a success with status 304, not as a failure, so a caller
  // has to look at the status before it uses the data.
  EXPECT_EQ(second.status, 304);

  signInProfile();
  Outcome third;  // the active region's package, which has no stamp yet
  fetch(third);
  EXPECT_EQ(third.status, 200);

  const auto seen = sim_.requestsTo("THEME_URL");
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].path, "/restapi/themes/default/theme@2x.zip");
  EXPECT_FALSE(seen[0].hasHeader("If-Modified-Since"));
  EXPECT_FALSE(seen[0].hasHeader("Authorization"));
  EXPECT_FALSE(seen[0].hasHeader("Accept"));
  // This is the date the second fetch sends back. The third asks for region 1 and carries no date,
  // so a stamp saved for one region's package is not used for another's.
  EXPECT_EQ(seen[1].header("If-Modified-Since"), "Mon, 01 Dec 2025 10:00:00 GMT");
  EXPECT_EQ(seen[2].path, "/restapi/themes/1/theme@2x.zip");
  EXPECT_FALSE(seen[2].hasHeader("If-Modified-Since"));

  // The caller gets the manager's own error, 10009, in place of the HTTP status.
  sim_.addFault("GET", "THEME_URL", Fault::withStatus(500));
  Outcome failed;
  fetch(failed);
  EXPECT_EQ(failed.successes, 0);
  EXPECT_EQ(failed.failures, 1);
  EXPECT_TRUE(failed.onMain);
  ASSERT_TRUE(failed.error);
  EXPECT_EQ(failed.error->code(), 10009);
  EXPECT_EQ(failed.error->localizedDescription(), "Failed to fetch Theme package.");

  // The fault stays in force for repeated attempts, so a retry cannot turn the dropped connection
  // into a success.
  sim_.addFault("GET", "THEME_URL", Fault::closedConnection().everyTime());
  Outcome dropped;
  fetch(dropped);
  EXPECT_EQ(dropped.failures, 1);
}

TEST_F(KLRestAPIManagerTest, StubOperationsSendNothing) {
  auto& api = KLRestAPIManager::sharedInstance();
  // No profile is signed in here, yet the region check answers true: neither call depends on the
  // session. The localization request gives an empty result.
  EXPECT_FALSE(api.requestLocalizationDataForLanguage("sl"));
  EXPECT_TRUE(api.requestRegionValidation());
  EXPECT_TRUE(sim_.requests().empty());
}

TEST_F(KLRestAPIManagerTest, OutParametersOfStatusAndError) {
  struct Case {
    const char* name;
    std::optional<Fault> fault;
    long status;
    bool answer;
    long errorCode;  // 0: none written; -1: the transport error
  };
  // The last row is the one to remember: a 502 with an HTML body gives no answer and writes no
  // error. A caller that tests only the error would take it for a success, so the answer or the
  // status has to be checked too.
  const Case cases[] = {
      {"answer", std::nullopt, 200, true, 0},
      {"transport failure", Fault::closedConnection().everyTime(), 0, false, -1},
      {"error answer", Fault::withErrorBody(500, 42, "Broken"), 500, false, 42},
      {"error answer without an error object", Fault::withStatus(502, "<html/>", "text/html"), 502, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Faults that apply every time would otherwise carry over into the next row.
    sim_.clearFaults();
    if (c.fault) sim_.addFault("GET", "/test/echo", *c.fault);
    TestRequest request;
    request.token(accessToken_);
    // Starts at -1 so that the 0 expected after a transport failure is known to have been written
    // by the call.
    long status = -1;
    platform::base::ErrorPtr error;
    const Any answer = KLRestAPIManager::performRequest(request, &status, &error);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(!answer.isNull(), c.answer);
    if (c.errorCode == 0) {
      EXPECT_FALSE(error);
    } else {
      ASSERT_TRUE(error);
      // For the transport failure only the presence of an error is checked, since its code is not
      // fixed by the table.
      if (c.errorCode > 0) {
        EXPECT_EQ(error->code(), c.errorCode);
      }
    }
  }
  sim_.clearFaults();
}

// ---- paging ----

// A request for page `page` of /test/pages; the handler answers from a script.
class PagedRequest : public TestRequest {
 public:
  PagedRequest() : TestRequest("/test/pages") {}
  // Built from the page field on each call, so the same request object can be sent again for the
  // next page once the field has been raised.
  std::optional<KLOAuthParameters> requestParameters() const override {
    return KLOAuthParameters{{"page", std::to_string(page)}};
  }
  int page = 1;
};

// Drives the page loop against a scripted route. serve() sets the answers, fetchAll() runs the
// loop and collects the numbers, and page() builds one answer's JSON.
class KLRestAPIManagerPagingTest : public KLRestAPIManagerTest {
 protected:
  // Page n (from 1) answers script[n-1]; past its end, the last entry.
  void serve(std::vector<std::string> script) {
    sim_.addRoute(
        "GET", "/test/pages",
        [script = std::move(script)](const sim::Request& r) {
          // A page of 0 or less, which is also what atoi makes of text that is no number, is
          // raised to 1, so the index cannot fall below 0. With two entries, page 5 gives min(5,
          // 2) - 1 = 1, the last one. The script needs at least one entry.
          const std::size_t page = static_cast<std::size_t>(std::max(1, std::atoi(r.param("page").c_str())));
          sim::Response out = sim::Response::text(script[std::min(page, script.size()) - 1], "application/json");
          return out;
        },
        sim::RouteOptions{sim::Auth::AccessToken, true});
  }

  // Runs the loop with a list accumulator.
  std::size_t fetchAll(PagedRequest& request, std::vector<std::int64_t>& items, KLPageLoopOptions options = {}) {
    request.token(accessToken_);
    // The first callback takes in one answer: processResponse sets the flag for a further page,
    // and a false return says the page could not be used. The second moves the request on to the
    // next page. The result is the number of requests made, not of pages that parsed.
    return KLRestAPIManager::fetchPages(
        request,
        [&](const Any& answer, bool* more) {
          Any page = request.processResponse(answer, more);
          const auto* list = page["list"].getArray();
          // Returning false here matters because the flag for a further page may already be set by
          // the link.
          if (!list) return false;
          for (const auto& item : *list) items.push_back(item.intValue());
          return true;
        },
        [&] { request.page += 1; }, options);
  }

  static std::string page(const char* items, const char* link) {
    // The link is inserted as raw JSON, so callers bring their own quotes: page("4", R"("null")")
    // gives {"list":[4],"nextPageLink":"null"}.
    return std::string(R"({"list":[)") + items + R"(],"nextPageLink":)" + link + "}";
  }
};

TEST_F(KLRestAPIManagerPagingTest, FollowsLinksUntilThereIsNone) {
  // The last link is the string "null", not a JSON null, and it counts as having no next page.
  serve({page("1,2", R"("/test/pages?page=2")"), page("3", R"("/test/pages?page=3")"), page("4", R"("null")")});
  PagedRequest request;
  std::vector<std::int64_t> items;
  long status = 0;
  KLPageLoopOptions options;
  options.httpStatus = &status;
  EXPECT_EQ(fetchAll(request, items, options), 3u);
  EXPECT_EQ(items, (std::vector<std::int64_t>{1, 2, 3, 4}));
  // Page goes from 1 to 4 over three requests, so the step to the next page also runs after the
  // last one. Do not read the field as the number of the last page fetched.
  EXPECT_EQ(request.page, 4);
  EXPECT_EQ(status, 200);
  const auto seen = sim_.requestsTo("/test/pages");
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].query, "page=3");
}

TEST_F(KLRestAPIManagerPagingTest, FirstPageWithoutNextLinkIsTheOnlyOne) {
  serve({page("1", R"("null")")});
  PagedRequest request;
  std::vector<std::int64_t> items;
  EXPECT_EQ(fetchAll(request, items), 1u);
  EXPECT_EQ(items, (std::vector<std::int64_t>{1}));
}

TEST_F(KLRestAPIManagerPagingTest, EndsOnARepeatedLinkKeepingWhatWasFetched) {
  platform::testing::LogCapture log;
  // Page 2 names itself as the next page. The script repeats its last entry for higher numbers, so
  // without the check for a repeated link this server would go on answering up to the page limit.
  serve({page("1", R"("/test/pages?page=2")"), page("2", R"("/test/pages?page=2")")});
  PagedRequest request;
  std::vector<std::int64_t> items;
  EXPECT_EQ(fetchAll(request, items), 2u);
  EXPECT_EQ(items, (std::vector<std::int64_t>{1, 2}));
  EXPECT_TRUE(log.contains("names the same next page"));
}

TEST_F(KLRestAPIManagerPagingTest, EndsOnAPageThatDoesNotParse) {
  platform::testing::LogCapture log;
  // The second page passes the check but holds no list; its flag would
  // stay set for ever.
  serve({page("1", R"("/test/pages?page=2")"), R"({"nextPageLink":"/test/pages?page=3"})",
         page("3", R"("null")")});
  PagedRequest request;
  std::vector<std::int64_t> items;
  // The count includes the page that failed, while the items come from page 1 alone. The third
  // entry of the script is valid but is never asked for.
  EXPECT_EQ(fetchAll(request, items), 2u);
  EXPECT_EQ(items, (std::vector<std::int64_t>{1}));
  EXPECT_TRUE(log.contains("page 2 could not be parsed"));

  // A page that is not JSON at all gives no answer, which ends the loop too.
  sim_.clearRequests();
  sim_.addFault("GET", "/test/pages", Fault::malformedBody());
  PagedRequest again;
  items.clear();
  // One request was made even though it yielded nothing, so a count above zero does not mean that
  // there is data.
  EXPECT_EQ(fetchAll(again, items), 1u);
  EXPECT_TRUE(items.empty());
}

TEST_F(KLRestAPIManagerPagingTest, StopsAtThePageLimit) {
  platform::testing::LogCapture log;
  // Every page names a new next page.
  sim_.addRoute(
      "GET", "/test/pages",
      [](const sim::Request& r) {
        // Page n holds the number n and links to n + 1. No link is missing or repeated, which
        // leaves the page limit as the only way for the loop to end.
        const int n = std::atoi(r.param("page").c_str());
        return sim::Response::json({{"list", {n}}, {"nextPageLink", "/test/pages?page=" + std::to_string(n + 1)}});
      },
      sim::RouteOptions{sim::Auth::AccessToken, true});
  PagedRequest request;
  std::vector<std::int64_t> items;
  KLPageLoopOptions options;
  // Pins the default limit before the test lowers it to 5.
  EXPECT_EQ(options.maxPages, 1000u);
  options.maxPages = 5;
  EXPECT_EQ(fetchAll(request, items, options), 5u);
  // Pages fetched before the limit was reached are kept, one item from each.
  EXPECT_EQ(items.size(), 5u);
  EXPECT_TRUE(log.contains("stopped after 5 pages"));
}

TEST_F(KLRestAPIManagerPagingTest, OptionalStopsOnErrorsAndStatus) {
  // Two good pages are on offer, so a count of 1 in the rows below means that page 2 was not
  // requested.
  serve({page("1", R"("/test/pages?page=2")"), page("2", R"("null")")});
  struct Case {
    const char* name;
    Fault fault;
    KLPageLoopOptions options;
    std::size_t requests;
  };
  // Each options object switches on one stop condition and leaves the others at their defaults, so
  // a row exercises a single option. With the bound at 304, a 404 lies above it and ends the loop.
  KLPageLoopOptions onErrorAnswer;
  onErrorAnswer.stopOnErrorAnswer = true;
  KLPageLoopOptions above304;
  above304.stopAboveStatus = 304;
  KLPageLoopOptions onRequestError;
  onRequestError.stopOnRequestError = true;
  const Case cases[] = {
      {"error object", Fault::withErrorBody(404, 6, "Not found"), onErrorAnswer, 1},
      {"status above 304", Fault::withErrorBody(404, 6, "Not found"), above304, 1},
      {"request error", Fault::withStatus(200, "{}", "application/json"), onRequestError, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim_.clearRequests();
    sim_.addFault("GET", "/test/pages", c.fault);
    PagedRequest request;
    // The error is set by hand for this row because its answer, a 200 with an empty object, brings
    // none of its own.
    if (std::string(c.name) == "request error") request.setError(KLError::errorWithCode(10000));
    std::vector<std::int64_t> items;
    EXPECT_EQ(fetchAll(request, items, c.options), c.requests);
  }
}

// ---- the stale-cache rule ----

TEST(KLRestAPIManagerRule, StaleDataOnlyFor408And500And503) {
  for (long status : {408L, 500L, 503L}) EXPECT_TRUE(KLRestAPIManager::useStaleCacheData(status)) << status;
  // Not every server error qualifies: 502 and 504 are refused although 500 and 503 are allowed.
  // Status 0, which a failed connection leaves behind, is refused as well.
  for (long status : {0L, 200L, 304L, 401L, 404L, 502L, 504L}) EXPECT_FALSE(KLRestAPIManager::useStaleCacheData(status)) << status;
}

// Runs the cache on a clock moved by hand, so that a copy can expire without waiting.
class KLRestAPIManagerStaleCacheTest : public KLRestAPIManagerTest {
 protected:
  void SetUp() override {
    KLRestAPIManagerTest::SetUp();
    platform::base::Clock::setCurrent(clock_);
  }
  void TearDown() override { platform::base::Clock::setCurrent(nullptr); }

  // The fetch a data manager makes: one signed request, its status out.
  Any fetch(long* status) {
    // A new request for each call, so no status or error is left over from the previous fetch.
    TestRequest request;
    request.token(accessToken_);
    Any answer = KLNetworking::performRequestWithResponse(request);
    *status = request.httpStatusCode();
    // Whatever this returns for a failed request, the caller also has the status, and that is what
    // decides whether an expired copy may be served.
    return request.processResponse(answer);
  }

  std::shared_ptr<platform::base::ManualClock> clock_ = std::make_shared<platform::base::ManualClock>();
};

TEST_F(KLRestAPIManagerStaleCacheTest, ExpiredCopyServedOnlyWhenTheRuleAllows) {
  auto& cache = KLCacheManager::sharedInstance();
  const std::int64_t lifetime = cache.DEVICE_LIST();
  // Leaves room for the steps of one and two seconds around half the lifetime below.
  ASSERT_GT(lifetime, 10);
  const Any stale(platform::base::Dictionary{{"stale", true}});
  struct Case {
    const char* name;
    Fault fault;
    bool served;
  };
  // The 500 and 503 rows carry different kinds of body and are treated alike: the status decides,
  // not what came with it.
  const Case cases[] = {
      {"408", Fault::withStatus(408), true},
      {"500 with a page", Fault::withStatus(500, "<html>down</html>", "text/html"), true},
      {"503 with an error body", Fault::withErrorBody(503, 1, "Unavailable"), true},
      {"404", Fault::withStatus(404), false},
      {"502", Fault::withStatus(502), false},
      {"504", Fault::withStatus(504), false},
      {"401", Fault::withStatus(401), false},
      {"no answer", Fault::closedConnection().everyTime(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One capture per row, so that a message logged in an earlier row cannot satisfy this one.
    platform::testing::LogCapture log;
    // Stored again for each row, because the previous one leaves its copy expired. The clock then
    // moves just past the lifetime: with a lifetime of 100 it advances by 101.
    cache.setObject(stale, "k", KLCacheType::DEVICE_LIST);
    clock_->advance(static_cast<double>(lifetime) + 1);
    sim_.clearFaults();
    sim_.addFault("GET", "/test/echo", c.fault);
    platform::base::ErrorPtr error;
    long status = -1;
    const Any result = KLRestAPIManager::fetchWithStaleCacheRule(
        cache, "k", KLCacheType::DEVICE_LIST, [this](long* s) { return fetch(s); }, &error,
        KLRestAPIManager::kStaleCacheFailureText, nullptr, &status);
    if (c.served) {
      // The caller gets the old copy and no error, so nothing in the result itself says that it is
      // out of date.
      EXPECT_EQ(result, stale);
      EXPECT_FALSE(error);
      // Stored again with half the lifetime.
      clock_->advance(static_cast<double>(lifetime / 2) - 1);
      // With a lifetime of 100 the copy is stored again for 50 seconds. It is still there after 49
      // and gone after 51, so during a long outage the server is tried again sooner than after a
      // normal fetch.
      EXPECT_EQ(cache.objectForKey("k", KLCacheType::DEVICE_LIST), stale);
      clock_->advance(2);
      EXPECT_TRUE(cache.objectForKey("k", KLCacheType::DEVICE_LIST).isNull());
    } else {
      EXPECT_TRUE(result.isNull());
      ASSERT_TRUE(error);
      // The same code and text for each refused row: the error does not tell a 404 from a lost
      // connection.
      EXPECT_EQ(error->code(), 10000);
      EXPECT_EQ(error->localizedDescription(), "Server difficulties! We don't have cached data.");
      EXPECT_TRUE(log.contains("Server difficulties! We don't have cached data."));
    }
  }
}

TEST_F(KLRestAPIManagerStaleCacheTest, FreshCopyAnsweredAtOnceAndSuccessStored) {
  auto& cache = KLCacheManager::sharedInstance();
  int fetches = 0;
  // Counts how often the rule really goes to the server, which the returned value alone would not
  // show.
  auto counting = [&](long* s) {
    ++fetches;
    return fetch(s);
  };
  platform::base::ErrorPtr error;
  const Any first = KLRestAPIManager::fetchWithStaleCacheRule(cache, "k", KLCacheType::DEVICE_LIST, counting, &error);
  EXPECT_TRUE(first.isDictionary());
  EXPECT_EQ(fetches, 1);
  const Any second = KLRestAPIManager::fetchWithStaleCacheRule(cache, "k", KLCacheType::DEVICE_LIST, counting, &error);
  EXPECT_EQ(second, first);
  // Still 1: the clock has not moved, so the second call is answered from the copy that the first
  // one stored.
  EXPECT_EQ(fetches, 1);
  EXPECT_FALSE(error);

  // No copy at all and a 500: nothing to serve.
  sim_.addFault("GET", "/test/echo", Fault::withStatus(500));
  // The rule would allow stale data for a 500, but the key "other" was never stored, so the call
  // ends in the same error as a refused status.
  EXPECT_TRUE(KLRestAPIManager::fetchWithStaleCacheRule(cache, "other", KLCacheType::DEVICE_LIST, counting, &error)
                  .isNull());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 10000);
}

// ---- reachability ----

TEST(KLRestAPIManagerReachability, FollowsTheMonitorAndAnnouncesChanges) {
  platform::testing::LogCapture log;
  auto& reachability = platform::net::NetworkReachability::shared();
  // Set before the notifier starts, so that its first check already finds Wi-Fi.
  reachability.setStatusForTesting(platform::net::ReachableViaWiFi);
  auto& api = KLRestAPIManager::sharedInstance();
  std::vector<bool> seen;
  int observer = 0;
  // The address of the local int is only an identity under which the observer can be removed
  // later. The callback refers to the local vector, so it has to be removed before this test
  // returns.
  api.addInternetActiveObserver(&observer, [&seen](bool active) { seen.push_back(active); });

  // The monitor already reports Wi-Fi, but the manager does not take that over until its notifier
  // is started.
  EXPECT_FALSE(api.internetActive());
  api.startNetworkAvailabilityNotifier();  // checks once before it returns
  EXPECT_TRUE(api.internetActive());
  EXPECT_EQ(api.internetReachable(), &reachability);
  EXPECT_TRUE(log.contains("The internet is working via WIFI."));

  reachability.setStatusForTesting(platform::net::ReachableViaWWAN);
  // Waits for the log line because internetActive stays true from Wi-Fi to WWAN and so cannot show
  // that the change was handled. Without the wait the next status could be set before this one had
  // been seen.
  ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return log.contains("via WWAN (carrier network)."); }, 10));
  reachability.setStatusForTesting(platform::net::NotReachable);
  ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return !api.internetActive(); }, 10));
  EXPECT_TRUE(log.contains("The internet is down!"));
  // Wi-Fi → WWAN is no change of internetActive.
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));

  api.removeInternetActiveObserver(&observer);
  reachability.setStatusForTesting(platform::net::ReachableViaWiFi);
  // The manager's own state has to change first. Only then does the unchanged count show that the
  // removed observer was passed over, and not that the change was still on its way.
  ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return api.internetActive(); }, 10));
  EXPECT_EQ(seen.size(), 2u);
}

}  // namespace
}  // namespace lumidor
