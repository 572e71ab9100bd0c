// The service requests: the fling command, the catalogue search with its
// cache side effects, and the theme package's URL and stamps.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/middleware/MiddlewareTestSupport.h"
#include "core/KLCacheManager.h"
#include "core/KLConfigurationManager.h"
#include "core/NSUserDefaults+Additions.h"
#include "middleware/records/KLLastSearchResults.h"
#include "middleware/records/KLSearchResult.h"
#include "middleware/responses/KLFlingResponse.h"
#include "middleware/records/KLProgram.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/responses/KLSearchResponse.h"
#include "middleware/responses/KLThemePackageResponse.h"
#include "middleware/records/KOLContentInfo.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HTTPURLResponse.h"
#include "platform/net/URL.h"
#include "platform/ui/Screen.h"
#include "support/LogCapture.h"

namespace lumidor {
namespace {

using platform::base::Any;
using platform::base::Dictionary;
using nlohmann::json;

constexpr const char* kSetTopBox = "00:1a:79:4c:be:21";  // the living-room box of household 501

// Base for the tests that talk to the simulated middleware. sim_ and signInProfile() come from
// MiddlewareTest. After signInProfile() the requests go out for region 1 and user 1001, which is
// why those two numbers recur in the expected paths and cache keys below. Tests that only build
// URLs or map values use plain TEST instead.
class ServiceRequestsTest : public testing::MiddlewareTest {
 protected:
  // Gives a status 200 answer with the body as JSON, so a case that uses it can fail only on what
  // the body says and not on the transport or the status.
  static sim::Fault jsonAnswer(const json& body) {
    return sim::Fault::withStatus(200, body.dump(), "application/json");
  }
};

// ---- fling ----

TEST_F(ServiceRequestsTest, FlingQueryOrderAndEncoding) {
  signInProfile();
  auto& api = KLRestAPIManager::sharedInstance();
  struct Case {
    const char* name;
    const char* command;
    std::vector<std::string> arguments;
    std::string deviceUid;
    const char* query;      // as sent
    const char* arguments_;  // as the middleware decodes it; nullptr: absent
  };
  // Empty parts are left out together with their field name. The comma that joins arguments is
  // sent raw, while a comma inside an argument becomes %2C: "12" and "a&b=c,d" go out as
  // 12,a%26b%3Dc%2Cd. After decoding, both commas look alike, so the sent and the decoded text are
  // compared separately.
  const Case cases[] = {
      {"all parts", "live-channel-change", {"5", "3"}, kSetTopBox,
       "command=live-channel-change&device_id=00%3A1a%3A79%3A4c%3Abe%3A21&arguments=5,3", "5,3"},
      {"command alone", "live-channel-change", {}, "", "command=live-channel-change", nullptr},
      {"values that would start fields", "vod-movie-playout", {"12", "a&b=c,d"}, "",
       "command=vod-movie-playout&arguments=12,a%26b%3Dc%2Cd", "12,a&b=c,d"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the requests of earlier cases, so that the count of one below speaks for this case
    // alone.
    sim_.clearRequests();
    EXPECT_TRUE(api.requestFlingContentWithCommand(c.command, c.arguments, c.deviceUid));
    const auto seen = sim_.requestsTo("COMMAND_INVOKE_URL");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "/restapi/rest/1/users/1001/commands");
    EXPECT_EQ(seen[0].query, c.query);
    const auto params = seen[0].queryParams();
    // Had the & of "a&b=c,d" been sent unescaped, the query would have split there and gained a
    // field named b.
    EXPECT_EQ(params.count("b"), 0u);
    if (c.arguments_) {
      ASSERT_EQ(params.count("arguments"), 1u);
      EXPECT_EQ(params.find("arguments")->second, c.arguments_);
    } else {
      EXPECT_EQ(params.count("arguments"), 0u);
    }
  }
}

TEST_F(ServiceRequestsTest, FlingUrlUsesTheActiveRegionAndUser) {
  // Replaces the configured template with one whose region and user stand in other places, so the
  // expected URLs can come only from filling the placeholders.
  KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(
      Dictionary{{"local.COMMAND_INVOKE_URL", "/api/{regionId}/u/{userId}/cmd"}}, true);
  // The user id is the first argument and the region the second: user 34 in region 12 gives
  // /api/12/u/34/cmd.
  KLUserManager::sharedInstance().activateUser(std::make_shared<KLUser>(Any(34), Any(12)));
  // The URL is read straight from the request object, without sending anything. A template that
  // has no host stays a relative URL.
  EXPECT_EQ(KLFlingResponse("live-channel-change", {"5", "3"}, "D").requestUrl(),
            "/api/12/u/34/cmd?command=live-channel-change&device_id=D&arguments=5,3");
  EXPECT_EQ(KLFlingResponse("live-channel-change", {}, "").requestUrl(),
            "/api/12/u/34/cmd?command=live-channel-change");
}

TEST_F(ServiceRequestsTest, FlingAnswersOtherThanSuccess) {
  auto& api = KLRestAPIManager::sharedInstance();
  {  // No session: nothing is sent.
    platform::testing::LogCapture log;
    EXPECT_FALSE(api.requestFlingContentWithCommand("live-channel-change", {"5"}, kSetTopBox));
    // The false result alone could also mean a failed answer. The empty request list shows that
    // the call stopped before sending.
    EXPECT_TRUE(sim_.requestsTo("COMMAND_INVOKE_URL").empty());
  }
  signInProfile();
  struct Case {
    const char* name;
    std::optional<sim::Fault> fault;
    std::string deviceUid;
    bool logged;  // the fling failure line
  };
  // The first case sets no fault and lets the simulator answer for a box it does not know. The
  // next three are status 200 answers whose state is wrong, null or absent, and each counts as a
  // failure. The last two have no usable answer to read a state from.
  const Case cases[] = {
      {"no such box", std::nullopt, "no-such-box", true},
      {"state failed", jsonAnswer({{"state", "failed"}}), kSetTopBox, true},
      {"state null", jsonAnswer({{"state", nullptr}}), kSetTopBox, true},
      {"no state", jsonAnswer(json::object()), kSetTopBox, true},
      {"error answer", sim::Fault::withErrorBody(500, 1, "Broken"), kSetTopBox, false},
      {"no answer", sim::Fault::closedConnection().everyTime(), kSetTopBox, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Faults stay on the simulator between cases, so the previous one is removed first. Otherwise
    // it could answer in place of this case's own.
    sim_.clearFaults();
    if (c.fault) sim_.addFault("GET", "COMMAND_INVOKE_URL", *c.fault);
    platform::testing::LogCapture log;
    EXPECT_FALSE(api.requestFlingContentWithCommand("live-channel-change", {"5"}, c.deviceUid));
    // The failure line is required only where logged is true. For the other cases the log content
    // is not asserted.
    if (c.logged) {
      EXPECT_TRUE(log.contains("Failed to process fling response!"));
    }
  }
}

// ---- search ----

TEST_F(ServiceRequestsTest, SearchQueryOrderAndEncoding) {
  signInProfile();
  auto& api = KLRestAPIManager::sharedInstance();
  struct Case {
    const char* name;
    std::string query, type;
    std::vector<std::string> criteria;
    const char* sent;
  };
  // The order is query, search_type, search_criteria, and an empty type or criteria list drops its
  // field. Spaces are sent as %20 and a plus as %2B, so a literal plus cannot be read back as a
  // space. The č is escaped as its two UTF-8 bytes, %C4%8D.
  const Case cases[] = {
      {"all parts", "Tom & Jerry show", "PROGRAM", {"NAME", "DESCRIPTION"},
       "query=Tom%20%26%20Jerry%20show&search_type=PROGRAM&search_criteria=NAME,DESCRIPTION"},
      {"query alone", "a+b=c#d", "", {}, "query=a%2Bb%3Dc%23d"},
      {"criteria without a type", "noč", "", {"CAST"}, "query=no%C4%8D&search_criteria=CAST"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim_.clearRequests();
    EXPECT_TRUE(api.requestSearchResultsForQuery(c.query, c.type, c.criteria));
    const auto seen = sim_.requestsTo("SEARCH_URL");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "/restapi/rest/1/users/1001/search");
    EXPECT_EQ(seen[0].query, c.sent);
    const auto params = seen[0].queryParams();
    ASSERT_EQ(params.count("query"), 1u);
    EXPECT_EQ(params.find("query")->second, c.query);
  }
}

TEST_F(ServiceRequestsTest, SearchAnswerFillsTheCaches) {
  signInProfile();
  const json program = {{"id", 900001}, {"channelId", 5}, {"title", "Dnevnik"}, {"duration", 30},
                        {"start", 1764579600000LL}};
  // Five entries give three hits: the number 42 and the content info that is a string are skipped
  // with one log line each, and the rest keep their order. One bad entry does not fail the whole
  // search.
  sim_.addFault("GET", "SEARCH_URL",
                jsonAnswer(json::array({
                    {{"type", "PROGRAM"}, {"program", program}},
                    {{"type", "MOVIE"}, {"contentInfo", {{"id", "ci-9"}, {"title", "Kekec"}}}},
                    42,                                                      // not an object
                    {{"type", "MOVIE"}, {"contentInfo", "not an object"}},  // a content info that does not map
                    {{"type", "INFO"}, {"contentInfo", {{"title", "No id"}}}},
                })));
  platform::testing::LogCapture log;
  auto results = KLRestAPIManager::sharedInstance().requestSearchResultsForQuery("dne", "", {"NAME"});
  ASSERT_TRUE(results);
  ASSERT_EQ(results->size(), 3u);
  EXPECT_EQ(log.count("Could not decode search result"), 2u);

  const auto& hit = *results;
  EXPECT_EQ(hit[0]->type(), 1u);
  ASSERT_TRUE(hit[0]->program());
  EXPECT_EQ(hit[1]->type(), 2u);
  EXPECT_FALSE(hit[1]->getContentInfo());  // moved to the region's dictionary
  EXPECT_EQ(hit[2]->type(), 3u);
  ASSERT_TRUE(hit[2]->getContentInfo());  // nothing to key it by: it stays on the hit
  EXPECT_TRUE(log.contains("has no contentInfoId"));

  auto& cache = KLCacheManager::sharedInstance();
  // Programmes are cached under region and programme id, here 1-900001. Unlike a film's content
  // info, the programme also stays on its hit.
  EXPECT_EQ(cache.getObject<KLProgram>("1-900001", KLCacheType::EPG_PROGRAMS), hit[0]->program());

  // Films are cached as one dictionary per region, keyed by content info id. The size is 1 because
  // the INFO entry has no id and so never enters it.
  const Any movies = cache.objectForKey("1", KLCacheType::MOVIES);
  ASSERT_TRUE(movies.getDictionary());
  EXPECT_EQ(movies.getDictionary()->size(), 1u);
  auto info = (*movies.getDictionary())["ci-9"].getObject<KOLContentInfo>();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->title(), "Kekec");

  // The last search is kept per region and user, under 1-1001, with its query, hits and criteria.
  auto last = cache.getObject<KLLastSearchResults>("1-1001", KLCacheType::LAST_SEARCH_RESULT);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->searchQuery(), "dne");
  EXPECT_EQ(last->searchResults(), *results);
  EXPECT_EQ(last->searchCriteria(), std::vector<std::string>{"NAME"});
}

TEST_F(ServiceRequestsTest, TwoSearchesMergeTheirFilms) {
  signInProfile();
  auto& api = KLRestAPIManager::sharedInstance();
  auto& cache = KLCacheManager::sharedInstance();

  // No fault is set here, so both searches are answered from the simulator's own catalogue.
  auto first = api.requestSearchResultsForQuery("Noč", "", {"NAME"});
  ASSERT_TRUE(first);
  ASSERT_EQ(first->size(), 2u);  // the programme and the film of that name
  const Any afterFirst = cache.objectForKey("1", KLCacheType::MOVIES);
  ASSERT_TRUE(afterFirst.getDictionary());
  // Taken before the second search, because it is compared with that search's record later.
  // Holding it also keeps the first record alive for that comparison.
  auto firstInfo = (*afterFirst.getDictionary())["ci-2001"].getObject<KOLContentInfo>();
  ASSERT_TRUE(firstInfo);
  EXPECT_TRUE(cache.objectForKey("1-700102", KLCacheType::EPG_PROGRAMS).getObject<KLProgram>());

  auto second = api.requestSearchResultsForQuery("family", "MOVIE", {"GENRE"});
  ASSERT_TRUE(second);
  ASSERT_EQ(second->size(), 2u);
  const Any merged = cache.objectForKey("1", KLCacheType::MOVIES);
  ASSERT_TRUE(merged.getDictionary());
  // ci-2001 is found by both searches but has a single entry, since the id is the key.
  EXPECT_EQ(merged.getDictionary()->keys(), (std::vector<std::string>{"ci-2001", "ci-2002"}));
  auto secondInfo = (*merged.getDictionary())["ci-2001"].getObject<KOLContentInfo>();
  ASSERT_TRUE(secondInfo);
  EXPECT_NE(secondInfo, firstInfo);  // the second search's record replaced the first's

  // The last search is the second one, its criteria kept.
  auto last = cache.getObject<KLLastSearchResults>("1-1001", KLCacheType::LAST_SEARCH_RESULT);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->searchQuery(), "family");
  EXPECT_EQ(last->searchCriteria(), std::vector<std::string>{"GENRE"});

  // Without criteria none are kept.
  ASSERT_TRUE(api.requestSearchResultsForQuery("kekec", "", {}));
  // Read again after the third search, as the earlier pointer was fetched before it ran.
  last = cache.getObject<KLLastSearchResults>("1-1001", KLCacheType::LAST_SEARCH_RESULT);
  ASSERT_TRUE(last);
  // An empty criteria list is stored as absent, not as an empty list.
  EXPECT_FALSE(last->searchCriteria());
}

TEST_F(ServiceRequestsTest, SearchFailures) {
  signInProfile();
  auto& api = KLRestAPIManager::sharedInstance();
  struct Case {
    const char* name;
    sim::Fault fault;
    bool logged;  // the search failure line
  };
  // The first body is valid JSON but an object, and the search accepts only an array at the top
  // level. The other two cases fail before there is a body to map.
  const Case cases[] = {
      {"not an array", jsonAnswer({{"list", json::array()}}), true},
      {"error answer", sim::Fault::withErrorBody(500, 1, "Broken"), false},
      {"no answer", sim::Fault::closedConnection().everyTime(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim_.clearFaults();
    sim_.addFault("GET", "SEARCH_URL", c.fault);
    platform::testing::LogCapture log;
    EXPECT_FALSE(api.requestSearchResultsForQuery("kekec", "", {}));
    if (c.logged) {
      EXPECT_TRUE(log.contains("Failed to process search response!"));
    }
  }
  // None of the three failures leaves a last search behind. The check relies on the cache holding
  // none for this user when the test starts.
  EXPECT_TRUE(KLCacheManager::sharedInstance().objectForKey("1-1001", KLCacheType::LAST_SEARCH_RESULT).isNull());
}

TEST(SearchResultTest, WordsOfTypesAndCriteria) {
  // The values 0 and 4 lie just outside the known types 1 to 3 and must give no word. The criteria
  // below are bracketed the same way, by 0 and 5.
  const std::pair<std::uint64_t, const char*> types[] = {{0, nullptr}, {1, "PROGRAM"}, {2, "MOVIE"}, {3, "INFO"},
                                                         {4, nullptr}};
  for (const auto& [type, word] : types) {
    EXPECT_EQ(KLSearchResult::stringForSearchType(type), word ? std::optional<std::string>(word) : std::nullopt);
    if (word) {
      EXPECT_EQ(KLSearchResult::searchTypeForString(word), type);
    }
  }
  const std::pair<std::uint64_t, const char*> criteria[] = {
      {0, nullptr}, {1, "NAME"}, {2, "DESCRIPTION"}, {3, "GENRE"}, {4, "CAST"}, {5, nullptr}};
  for (const auto& [value, word] : criteria) {
    EXPECT_EQ(KLSearchResult::stringForSearchCriteria(value), word ? std::optional<std::string>(word) : std::nullopt);
    if (word) {
      EXPECT_EQ(KLSearchResult::searchCriteriaForCriteriaString(word), value);
    }
  }
  // Matching is case sensitive, and an unknown word gives 0.
  EXPECT_EQ(KLSearchResult::searchCriteriaForCriteriaString("name"), 0u);
  // An unknown type does not reject the entry: the hit is still created, with type 0.
  auto hit = KLSearchResult::initWithDictionary(Any(Dictionary{{"type", "SERIES"}}), nullptr);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->type(), 0u);
}

// ---- theme package ----

TEST(ThemePackageResponseTest, UrlOfScaleAndRegion) {
  // The main screen is shared by the whole process, so the scale set in the loop has to be undone
  // afterwards.
  auto& screen = platform::ui::Screen::mainScreen();
  KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(
      Dictionary{{"local.THEME_URL", "http://cdn.test/themes/{regionId}/theme@{scale}x.zip"}}, true);
  struct Case {
    double scale;
    Any region;
    const char* url;
  };
  // The scale in the URL stops at 2, so a screen of scale 3 asks for theme@2x. A null region is
  // filled in as "default".
  const Case cases[] = {
      {3, Any(12), "http://cdn.test/themes/12/theme@2x.zip"},
      {2, Any(), "http://cdn.test/themes/default/theme@2x.zip"},
      {1, Any(1), "http://cdn.test/themes/1/theme@1x.zip"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    screen.setScale(c.scale);
    platform::testing::LogCapture log;
    EXPECT_EQ(KLThemePackageResponse(c.region).requestUrl(), c.url);
    EXPECT_TRUE(log.contains(std::string("Theme Package URL ") + c.url));
  }
  // Gives the shared screen its own scale back, so later tests do not inherit the last case's
  // value.
  screen.reset();
  KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(
      Dictionary{{"local.THEME_URL", "http://cdn.test/themes/{regionId}/theme@{scale}x.tgz"}}, true);
  // The template now ends in .tgz instead of .zip, and the result is an empty URL rather than a
  // filled one.
  EXPECT_EQ(KLThemePackageResponse(Any(1)).requestUrl(), "");
}

TEST(ThemePackageResponseTest, OnlyPackageAnswersStoreTheirStamp) {
  KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(
      Dictionary{{"local.THEME_URL", "http://cdn.test/themes/{regionId}/theme@{scale}x.zip"}}, true);
  auto& defaults = platform::foundation::UserDefaults::standard();
  // One request object serves all the cases, so its headers must follow the stored stamp as it
  // changes and not a value fixed at construction.
  KLThemePackageResponse request{Any(1)};
  // The filled URL is also the key under which the stamp is stored, so the same string is used to
  // look it up below.
  const std::string url = request.requestUrl();
  struct Case {
    int status;
    const char* stamp;
    bool stored;
  };
  const Case cases[] = {
      {200, "Mon, 01 Dec 2025 10:00:00 GMT", true},
      {304, "Tue, 02 Dec 2025 10:00:00 GMT", true},  // a 304 replaces the stamp
      {404, "Wed, 03 Dec 2025 10:00:00 GMT", false},
      {500, "Thu, 04 Dec 2025 10:00:00 GMT", false},
  };
  // Carries the last stored stamp from case to case: Monday's after the 200, Tuesday's after the
  // 304, and still Tuesday's after the 404 and the 500. The 200 has to come first so that there is
  // a stamp to compare from the start.
  std::string expected;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    auto response = std::make_shared<const platform::net::HTTPURLResponse>(
        *platform::net::URL::parse(url), c.status, "HTTP/1.1",
        platform::net::HTTPHeaderFields{{"Last-Modified", c.stamp}});
    // The response is handed over directly, so no request is sent and only the handling of status
    // and header is tested.
    request.didReceiveResponse(Any::object(response));
    if (c.stored) expected = c.stamp;
    EXPECT_EQ(NSUserDefaultsAdditions::themeLastModifiedForKey(defaults, url), expected);
    // The stored stamp goes back out as If-Modified-Since. The whole dictionary is compared, so
    // any additional header would fail here.
    EXPECT_EQ(request.requestHeaders(), (Dictionary{{"If-Modified-Since", expected}}));
  }
}

}  // namespace
}  // namespace lumidor
