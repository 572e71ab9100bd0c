// The catalogue search's provider (the request it sends, the hits it
// answers, the last search it reads back) and the public video site's
// search against the simulated middleware's stand-in of that site.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "../middleware/MiddlewareTestSupport.h"
#include "core/KLCacheManager.h"
#include "core/KLConfigurationManager.h"
#include "middleware/records/KLLastSearchResults.h"
#include "films/KLSearchProvider.h"
#include "middleware/records/KLSearchResult.h"
#include "../core/ConsoleCapture.h"
#include "middleware/records/KLYoutubeResultItem.h"
#include "films/KLYoutubeSearch.h"
#include "middleware/records/KLMovie.h"
#include "middleware/signin/KLUserManager.h"
#include "middleware/records/KOLContentInfo.h"
#include "platform/base/Clock.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/RunLoop.h"
#include "support/LogCapture.h"

namespace lumidor {
namespace {

using platform::base::Any;
using platform::base::Dictionary;
using nlohmann::json;

// Both suites below build on this fixture. It adds only canned answers to the simulated
// middleware; requests, sign-in and faults come from the base.
class SearchProviderTest : public testing::MiddlewareTest {
 protected:
  // A fault here need not be a failure: a status of 200 with a JSON body replaces the simulation's
  // own answer, so a test chooses exactly what the app has to parse.
  static sim::Fault jsonAnswer(const json& body) {
    return sim::Fault::withStatus(200, body.dump(), "application/json");
  }
};

TEST_F(SearchProviderTest, TheRequestCarriesTheQueryAsTypedAndOnlyTheFiltersGiven) {
  signInProfile();
  struct Case {
    const char* name;
    std::string query;
    std::uint64_t type;
    std::optional<std::vector<std::string>> criteria;
    const char* sent;  // the query string as sent
  };
  // The raw query string is compared, so escaping and parameter order both count. In the last case
  // "a&b=c" becomes a%26b%3Dc, type 2 becomes MOVIE, and the comma between the two criteria stays
  // unescaped.
  const Case cases[] = {
      {"spaces kept, no type, no criteria", " Noč ", 0, std::nullopt, "query=%20No%C4%8D%20"},
      {"empty criteria list sends none", "kekec", 0, std::vector<std::string>{}, "query=kekec"},
      {"a type without a word sends none", "kekec", 9, std::nullopt, "query=kekec"},
      {"type and two criteria", "a&b=c", 2, std::vector<std::string>{"NAME", "GENRE"},
       "query=a%26b%3Dc&search_type=MOVIE&search_criteria=NAME,GENRE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Requests add up over the whole test. Without this the second case would count two and
    // compare its text with the first case's query.
    sim_.clearRequests();
    platform::base::ErrorPtr error;
    auto hits = KLSearchProvider::getSearchResultsForQuery(c.query, c.type, c.criteria, &error);
    EXPECT_TRUE(hits);
    EXPECT_FALSE(error);
    const auto seen = sim_.requestsTo("SEARCH_URL");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].query, c.sent);
  }
  // The last search has criteria only when some were sent.
  auto last = KLSearchProvider::getLastSearchResultsWithError(nullptr);
  // What is read back belongs to the last row of the table, so a row added after it changes the
  // two expectations below.
  ASSERT_TRUE(last);
  EXPECT_EQ(last->searchQuery(), "a&b=c");
  EXPECT_EQ(last->searchCriteria(), (std::vector<std::string>{"NAME", "GENRE"}));
}

// The order of the blocks matters. The first needs the state before signInProfile(), and the first
// two check that no search request was sent at all, so the one that does send a request has to
// come last.
TEST_F(SearchProviderTest, NoProfileABlankQueryAndAFailedAnswer) {
  {  // No profile: error 20011, nothing sent, nothing read.
    platform::testing::LogCapture log;
    platform::base::ErrorPtr error;
    EXPECT_FALSE(KLSearchProvider::getSearchResultsForQuery("kekec", 0, std::nullopt, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 20011);
    platform::base::ErrorPtr lastError;
    // Reading back the last search needs a profile just as searching does, and reports the same
    // error code when there is none.
    EXPECT_FALSE(KLSearchProvider::getLastSearchResultsWithError(&lastError));
    ASSERT_TRUE(lastError);
    EXPECT_EQ(lastError->code(), 20011);
    EXPECT_TRUE(sim_.requestsTo("SEARCH_URL").empty());
  }
  signInProfile();
  {  // Blank: nothing sent, no error.
    platform::testing::LogCapture log;
    platform::base::ErrorPtr error;
    // A space, a tab and a line break together count as blank, although the spaces around a real
    // word are sent as typed.
    EXPECT_FALSE(KLSearchProvider::getSearchResultsForQuery(" \t\n ", 0, std::nullopt, &error));
    EXPECT_FALSE(error);
    EXPECT_TRUE(log.contains("Search query cannot be empty!"));
    EXPECT_TRUE(sim_.requestsTo("SEARCH_URL").empty());
  }
  {  // A failed answer: nothing, no error, the line.
    sim_.addFault("GET", "SEARCH_URL", sim::Fault::withErrorBody(500, 1, "Broken"));
    platform::testing::LogCapture log;
    platform::base::ErrorPtr error;
    EXPECT_FALSE(KLSearchProvider::getSearchResultsForQuery("kekec", 0, std::nullopt, &error));
    // A failed answer looks to the caller just like a blank query: no results and no error. Only
    // the logged line tells the two apart, which is why both blocks check the log.
    EXPECT_FALSE(error);
    EXPECT_TRUE(log.contains("Could not fetch search results!"));
  }
}

TEST_F(SearchProviderTest, EveryHitHasItsFilmAndTheAsyncFormAnswersOnTheMainQueue) {
  signInProfile();
  // The three hits differ in what they carry: a film with its content info, a series with nothing
  // but its type, and a programme with a record of its own.
  sim_.addFault("GET", "SEARCH_URL",
                jsonAnswer(json::array({{{"type", "MOVIE"}, {"contentInfo", {{"id", "77"}, {"title", "Seventy"}}}},
                                        {{"type", "SERIES"}},
                                        {{"type", "PROGRAM"}, {"program", {{"id", 5}, {"title", "P"}}}}})));
  std::optional<KLSearchProvider::Results> hits;
  int calls = 0;
  bool onMain = false;
  // The callback writes to the locals above by reference, so the test has to keep running the main
  // queue until it has been called.
  KLSearchProvider::searchResultsForQuery("x", 0, std::nullopt,
                                          [&](std::optional<KLSearchProvider::Results> results, platform::ErrorPtr error) {
                                            ++calls;
                                            onMain = platform::dispatch::isMainThread();
                                            EXPECT_FALSE(error);
                                            hits = std::move(results);
                                          });
  ASSERT_TRUE(platform::dispatch::runMainUntil([&] { return calls > 0; }, 60));
  EXPECT_TRUE(onMain);
  ASSERT_TRUE(hits);
  ASSERT_EQ(hits->size(), 3u);
  const auto& film = (*hits)[0];
  // MOVIE reads back as 2, the same number that asks for search_type=MOVIE in a request.
  EXPECT_EQ(film->type(), 2u);
  // The request took the content info into the region's films; the film
  // made from it keeps it.
  EXPECT_FALSE(film->getContentInfo());
  ASSERT_TRUE(film->movie());
  ASSERT_TRUE(film->movie()->contentInfo());
  EXPECT_EQ(film->movie()->title(), "Seventy");
  EXPECT_FALSE(film->isYoutube());
  EXPECT_EQ(film->youtubeUrl(), "");
  // A SERIES hit gets type 0 but is kept in its place in the list rather than dropped.
  EXPECT_EQ((*hits)[1]->type(), 0u);
  ASSERT_TRUE((*hits)[1]->movie()) << "a film is made for every hit, also without a content info";
  EXPECT_FALSE((*hits)[1]->movie()->contentInfo());

}

// A programme hit whose programme cannot be made keeps no programme and
// says so on the console, with what it was given.
TEST(SearchResultRecord, AProgrammeThatCannotBeMadeIsSaidOnTheConsole) {
  // The capture has to exist before the hit is made, because the message is written while the
  // record is being built. The programme here is a list where an object is needed, and the hit
  // itself is still made.
  testing::ConsoleCapture console;
  auto hit = KLSearchResult::initWithDictionary(
      platform::foundation::JSONSerialization::parse(R"({"type": "PROGRAM", "program": [1, 2]})").value_or(Any()),
      nullptr);
  ASSERT_TRUE(hit);
  EXPECT_FALSE(hit->program());
  EXPECT_TRUE(console.contains("Could not create KLProgram from search result data: [1,2]"))
      << (console.lines().empty() ? "" : console.lines().back());
}

TEST_F(SearchProviderTest, TheLastSearchIsTheProfilesOwnAndRunsOut) {
  // The clock starts at the present moment and then moves only when told to, so the age of the
  // stored search is exact and the test need not wait.
  auto clock = std::make_shared<platform::base::ManualClock>(platform::base::Clock::currentDate());
  platform::base::Clock::setCurrent(clock);
  signInProfile();
  ASSERT_TRUE(KLSearchProvider::getSearchResultsForQuery("kekec", 0, std::nullopt, nullptr));
  ASSERT_TRUE(KLSearchProvider::getSearchResultsForQuery("dnevnik", 0, std::nullopt, nullptr));
  auto last = KLSearchProvider::getLastSearchResultsWithError(nullptr);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->searchQuery(), "dnevnik") << "a new search replaces the last one";

  // Another profile of the same region has none.
  auto other = std::make_shared<KLUser>(Any(1002), Any(1));
  KLUserManager::sharedInstance().activateUser(other);
  EXPECT_FALSE(KLSearchProvider::getLastSearchResultsWithError(nullptr));

  // Back on the first profile its search is still there, so changing profiles hides it without
  // deleting it. This also shows that the miss after the clock moves comes from age and not from
  // the change of profile.
  signInProfile();
  ASSERT_TRUE(KLSearchProvider::getLastSearchResultsWithError(nullptr));
  // One second past the lifetime is enough to make the stored search stale.
  clock->advance(601);  // LAST_SEARCH_RESULT lives 600 s (CacheKeys.json)
  EXPECT_FALSE(KLSearchProvider::getLastSearchResultsWithError(nullptr)) << "a stale last search is not returned";
  // The current clock is shared by the whole process, so the manual one is taken out again before
  // other tests run.
  platform::base::Clock::setCurrent(nullptr);
}

// ---- the public video site ----

class VideoSearchTest : public SearchProviderTest {
 protected:
  // What one search delivered. The tests expect either items or an error, and calls shows that the
  // callback ran.
  struct Answer {
    std::optional<KLYoutubeSearch::Items> items;
    platform::ErrorPtr error;
    int calls = 0;
    bool onMain = false;
  };
  Answer run(const std::string& query) {
    Answer answer;
    // The search object is a temporary that is gone at the end of this statement, while the answer
    // arrives later on the main queue. A search under way therefore must not depend on the object
    // that started it.
    KLYoutubeSearch(query).search([&answer](std::optional<KLYoutubeSearch::Items> items, platform::ErrorPtr error) {
      ++answer.calls;
      answer.onMain = platform::dispatch::isMainThread();
      answer.items = std::move(items);
      answer.error = std::move(error);
    });
    EXPECT_TRUE(platform::dispatch::runMainUntil([&] { return answer.calls > 0; }, 60));
    EXPECT_EQ(answer.calls, 1);
    EXPECT_TRUE(answer.onMain);
    return answer;
  }
};

// Unlike the catalogue test, which compares the raw query string, this one compares the parameters
// after decoding, so it checks what the site understands and not how it was escaped.
TEST_F(VideoSearchTest, TheQueryIsEncodedSoEveryCharacterArrivesAsTyped) {
  struct Case {
    const char* name;
    std::string query;
    const char* q;        // as the site decodes it
    std::size_t items;
  };
  const Case cases[] = {
      {"a space", "Midnight Compass", "Midnight Compass", 4},
      {"an ampersand cannot add a parameter", "Salt & Pepper&key=other", "Salt & Pepper&key=other", 0},
      {"letters outside ASCII", "Čarobni gozd", "Čarobni gozd", 1},
      {"trailing white space goes, leading stays", " kekec \n", " kekec", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim_.clearRequests();
    auto answer = run(c.query);
    EXPECT_FALSE(answer.error);
    ASSERT_TRUE(answer.items);
    EXPECT_EQ(answer.items->size(), c.items);
    const auto seen = sim_.requestsTo("/youtube/v3/search");
    ASSERT_EQ(seen.size(), 1u);
    const auto params = seen[0].queryParams();
    ASSERT_EQ(params.count("q"), 1u);
    EXPECT_EQ(params.find("q")->second, c.q);
    // This count catches a query that breaks out of its parameter. Left unescaped, "Salt &
    // Pepper&key=other" would end q at the first ampersand and bring a second key.
    ASSERT_EQ(params.count("key"), 1u);
    EXPECT_EQ(params.find("key")->second, KLConfigurationManager::sharedInstance().YOUTUBE_API_KEY());
    EXPECT_EQ(params.find("type")->second, "video");
    EXPECT_EQ(params.find("part")->second, "id,snippet");
    EXPECT_EQ(seen[0].header("Content-Type"), "application/json");
    EXPECT_FALSE(seen[0].hasHeader("Authorization")) << "the site's requests are not signed";
  }
}

TEST_F(VideoSearchTest, AnswersAndFailures) {
  // A complete item with the four strings a result is made from: the video id, title, description
  // and medium thumbnail address. The variants below are copies with one defect each, so a skipped
  // item points to a single cause.
  const json good = {{"id", {{"videoId", "abc"}}},
                     {"snippet",
                      {{"title", "T"}, {"description", "D"}, {"thumbnails", {{"medium", {{"url", "http://x/t.png"}}}}}}}};
  json noThumbnail = good;
  noThumbnail["snippet"].erase("thumbnails");
  json numberTitle = good;
  numberTitle["snippet"]["title"] = 5;
  struct Case {
    const char* name;
    std::optional<sim::Fault> fault;
    std::optional<std::size_t> items;  // nothing: an error
    long code;                          // the error's code
  };
  // In the first case three of the four entries are unusable: one has no thumbnail, one has a
  // number as its title, and one is the bare number 7. One item is left and there is no error. An
  // empty list is also a success, but a body without any list is an error.
  const Case cases[] = {
      {"items lacking a string are skipped", jsonAnswer({{"items", json::array({noThumbnail, good, numberTitle, 7})}}), 1, 0},
      {"an empty list", jsonAnswer({{"items", json::array()}}), 0, 0},
      {"a refusal is an error", sim::Fault::withStatus(403, R"({"error":{"code":403}})", "application/json"), std::nullopt, 403},
      {"a server error is an error", sim::Fault::withStatus(500), std::nullopt, 500},
      {"no items list", jsonAnswer({{"kind", "x"}}), std::nullopt, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case must meet only its own fault, not one left over from the case before.
    sim_.clearFaults();
    if (c.fault) sim_.addFault("GET", "/youtube/v3/search", *c.fault);
    platform::testing::LogCapture log;
    auto answer = run("x");
    if (c.items) {
      EXPECT_FALSE(answer.error);
      ASSERT_TRUE(answer.items);
      EXPECT_EQ(answer.items->size(), *c.items);
    } else {
      EXPECT_FALSE(answer.items);
      ASSERT_TRUE(answer.error);
      // The code is the HTTP status when the site refused or failed, and -1 when the answer was a
      // 200 without a list. The domain and the text stay the same for all of these.
      EXPECT_EQ(answer.error->code(), c.code);
      EXPECT_EQ(answer.error->domain(), "kol");
      EXPECT_EQ(answer.error->localizedDescription(), "Could not query YouTube.");
      EXPECT_TRUE(log.contains("Failed to get youtube search results for query: x Error: "));
    }
  }
  {  // A body that does not parse: the parser's error.
    sim_.clearFaults();
    // The status is 200, so the cut-off body gets as far as the parser. Only the presence of an
    // error is checked, because its code and text are the parser's own.
    sim_.addFault("GET", "/youtube/v3/search", sim::Fault::withStatus(200, "{\"items\": [", "application/json"));
    platform::testing::LogCapture log;
    auto answer = run("x");
    EXPECT_FALSE(answer.items);
    EXPECT_TRUE(answer.error);
    EXPECT_TRUE(log.contains("Failed to parse response Data. Error: "));
  }
  {  // An address that makes no URL: nothing sent, the error on the main queue.
    sim_.clearFaults();
    sim_.clearRequests();
    // The space in the host name and the port that is not a number keep this from being a URL. The
    // block stays last because the configuration is shared, and every later search in this test
    // would build on the broken address.
    KLConfigurationManager::sharedInstance().parseAndUpdateConfigData(
        Dictionary{{"local.YOUTUBE_API_ADDRESS", "http://bad host:port"}}, true);
    platform::testing::LogCapture log;
    auto answer = run("x");
    ASSERT_TRUE(answer.error);
    EXPECT_EQ(answer.error->code(), -1);
    EXPECT_EQ(answer.error->localizedDescription(), "Could not query YouTube.");
    // The expected text stops at "key=", so the check does not depend on the configured key.
    EXPECT_TRUE(log.contains("Could not generate url from: [http://bad host:port/youtube/v3/search?key="));
    EXPECT_TRUE(sim_.requestsTo("/youtube/v3/search").empty());
  }
}

TEST_F(VideoSearchTest, AnItemIsTypeFourWithTheSitesWatchAddress) {
  auto answer = run("Midnight Compass");
  ASSERT_TRUE(answer.items);
  ASSERT_FALSE(answer.items->empty());
  const auto& item = *answer.items->front();
  EXPECT_EQ(item.type(), 4u);
  EXPECT_TRUE(item.isYoutube());
  EXPECT_EQ(item.title, "The Midnight Compass – official trailer");
  EXPECT_EQ(item.movieDescription, "The first trailer of the adventure film.");
  // The thumbnail and the watch address both start with the simulation's own base address, so
  // nothing here leads to the real site.
  EXPECT_EQ(item.thumbnail, baseUrl() + "/images/videos/vMc01.png");
  EXPECT_EQ(item.youtubeUrl(), baseUrl() + "/watch?v=vMc01");
  // An id with characters of its own stays one value.
  auto odd = KLYoutubeResultItem::itemsFromList(
      platform::base::Array{Any(Dictionary{{"id", Dictionary{{"videoId", "a&b c"}}},
                                           {"snippet", Dictionary{{"title", "t"},
                                                                  {"description", "d"},
                                                                  {"thumbnails", Dictionary{{"medium", Dictionary{{"url", "u"}}}}}}}})});
  ASSERT_EQ(odd.size(), 1u);
  EXPECT_EQ(odd[0]->youtubeUrl(), baseUrl() + "/watch?v=a%26b%20c");
}

}  // namespace
}  // namespace lumidor
