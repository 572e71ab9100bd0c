// The film and content requests: their URLs and queries, and their round
// trips through the simulated middleware (paging, error bodies, the
// favourites).
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/middleware/MiddlewareTestSupport.h"
#include "core/KLLocalizationManager.h"
#include "middleware/responses/KLContentInfoResponse.h"
#include "middleware/responses/KLContentMediaResponse.h"
#include "middleware/responses/KLDeleteMovieFavoriteResponse.h"
#include "middleware/signin/KLDeviceManager.h"
#include "middleware/rest/KLJSONMapper.h"
#include "middleware/responses/KLMovieResponse.h"
#include "middleware/responses/KLMoviesResponse.h"
#include "middleware/rest/KLRestAPIManager.h"
#include "middleware/responses/KLSetFavoriteMovieResponse.h"
#include "middleware/responses/KLUserFavouriteContentResponse.h"
#include "platform/foundation/JSON.h"
#include "middleware/records/KLMediaResource.h"
#include "sim/FilmCatalogue.h"
#include "support/JsonText.h"
#include "support/LogCapture.h"

namespace lumidor {
namespace {

using lumidor_test::anyFromJson;
using platform::base::Any;
using platform::base::Array;
using platform::base::ErrorPtr;
using sim::Fault;
using sim::FilmCatalogue;

// Fixture for the tests that run with a signed-in profile and the simulated middleware, sim_,
// which both records requests and serves injected faults. Its movies() helper only builds a
// request, so URLs can be checked without sending. The api() calls go through the shared manager
// and do the whole round trip, so their effect can be read back from sim_.
class FilmRequestsTest : public testing::MiddlewareTest {
 protected:
  KLRestAPIManager& api() { return KLRestAPIManager::sharedInstance(); }

  // The category travels as an Any, and its value picks the kind of list. In the URL table below,
  // 12 becomes a category_id, 0 asks for everything, and negative values choose an ordered list or
  // one of the user's own lists.
  std::shared_ptr<KLMoviesResponse> movies(Any category, std::int64_t page) {
    auto request = std::make_shared<KLMoviesResponse>();
    request->setMovieCategoryId(std::move(category));
    request->setPageNumber(page);
    return request;
  }

  // A film without a title becomes "?", so the result keeps one entry per film and a missing title
  // shows up in the comparison instead of shortening the list.
  std::vector<std::string> titles(const std::vector<KLMovieInfoPtr>& infos) {
    std::vector<std::string> out;
    for (const auto& info : infos) out.push_back(info->title().value_or("?"));
    return out;
  }
};

// Builds requests without sending them and compares URL, HTTP method and parameters. Signing in
// comes first because the user paths contain the profile's id, 1001 in the expected URLs.
TEST_F(FilmRequestsTest, UrlsMethodsAndParameters) {
  signInProfile();
  // Language and device id are read at run time, so the expected values follow the current setup
  // rather than a fixed label.
  const std::string language = KLLocalizationManager::sharedInstance().currentLanguageIsoLabel();
  const std::string device = KLDeviceManager::sharedInstance().getDeviceUID();
  struct Case {
    const char* name;
    // A factory rather than a finished request, so construction happens inside the loop, under the
    // trace that names the case.
    std::function<std::shared_ptr<KLServerResponse>()> make;
    std::string url;
    std::string method = "GET";
    // Rows that stop after the URL get GET and no parameters. The favourite rows for POST and
    // DELETE override both.
    std::optional<KLOAuthParameters> parameters = std::nullopt;
  };
  // This local string hides the fixture's movies() method, which is why the lambdas below must
  // write this->movies(...).
  const std::string movies = "/restapi/rest/1/movies";
  // Ordered lists put the page first and then order_type. An unknown negative id such as -4 still
  // yields a URL, with order_type left empty. Favourites (-7) and recommendations (-5) move to the
  // user's path and drop page_size, as does category 0.
  const Case cases[] = {
      {"a category", [&] { return this->movies(Any(12), 3); }, movies + "?category_id=12&page=3&page_size=20"},
      {"top rated", [&] { return this->movies(Any(-3), 1); }, movies + "?page=1&order_type=top-rated&page_size=20"},
      {"an unknown list", [&] { return this->movies(Any(-4), 1); }, movies + "?page=1&order_type=&page_size=20"},
      {"most watched", [&] { return this->movies(Any(-1), 2); }, movies + "?page=2&order_type=most-watched&page_size=20"},
      {"latest", [&] { return this->movies(Any(-2), 1); }, movies + "?page=1&order_type=latest&page_size=20"},
      {"most purchased", [&] { return this->movies(Any(-6), 1); },
       movies + "?page=1&order_type=most-purchased&page_size=20"},
      {"favourites", [&] { return this->movies(Any(-7), 2); }, "/restapi/rest/1/users/1001/movies/favorites?page=2"},
      {"recommendations", [&] { return this->movies(Any(-5), 1); },
       "/restapi/rest/1/users/1001/movies/recommended?page=1"},
      {"everything", [&] { return this->movies(Any(0), 1); }, movies + "?page=1"},
      {"one film",
       [] {
         auto r = std::make_shared<KLMovieResponse>();
         r->setMovieId(Any(10040));
         return r;
       },
       movies + "?movie_id=10040"},
      {"one film, an id that would add a field",
       [] {
         // The id is escaped as a query value: & turns into %26 and = into %3D, so "7&page=2"
         // stays one movie_id and cannot add a page field.
         auto r = std::make_shared<KLMovieResponse>();
         r->setMovieId(Any("7&page=2"));
         return r;
       },
       movies + "?movie_id=7%26page%3D2"},
      {"content infos by ids, sorted as text",
       [] {
         // Ids are ordered as text, not as numbers: "100" comes before "20" and "20" before "3",
         // because the first characters decide. In the separator case further down, a comma inside
         // an id is written %2C, while the commas that join ids stay plain, so "1,2" and "0"
         // remain two ids.
         return std::make_shared<KLContentInfoResponse>(std::vector<std::string>{"20", "3", "100"}, Array{});
       },
       "/restapi/rest/1/content/content-info?content_info_id_list=100,20,3&include_details=true"},
      {"content infos by ids within subscriptions",
       [] {
         // Subscription ids are sorted too: sub-film is given first but sub-basic is sent first.
         // With an empty Array, as in the case above, the field is left out altogether.
         return std::make_shared<KLContentInfoResponse>(std::vector<std::string>{"5"},
                                                        Array{Any("sub-film"), Any("sub-basic")});
       },
       "/restapi/rest/1/content/content-info?content_info_id_list=5&include_details=true"
       "&subscription_id_list=sub-basic,sub-film"},
      {"an id holding the separator",
       [] { return std::make_shared<KLContentInfoResponse>(std::vector<std::string>{"1,2", "0"}, Array{}); },
       "/restapi/rest/1/content/content-info?content_info_id_list=0,1%2C2&include_details=true"},
      {"content infos in an order",
       [] { return std::make_shared<KLContentInfoResponse>(2, Array{Any("s")}, Any(2), Any(10)); },
       "/restapi/rest/1/content/content-info?order_type=most-watched&page=2&page_size=10&include_details=true"
       "&language=" + language},
      {"an order without a page",
       [] { return std::make_shared<KLContentInfoResponse>(1, Array{}, Any(), Any(10)); },
       "/restapi/rest/1/content/content-info?order_type=top-rated&page_size=10&include_details=true&language=" +
           language},
      {"an order without a page size",
       [] { return std::make_shared<KLContentInfoResponse>(3, Array{}, Any(1), Any()); },
       "/restapi/rest/1/content/content-info?order_type=most-purchased&page=1&include_details=true&language=" +
           language},
      {"content media of media ids",
       [] { return KLContentMediaResponse::initWithPurchaseItemIds({"7", "12"}); },
       "/restapi/rest/1/content/content-media?content_media_id_list=12,7&include_media_resources=true"},
      {"content media of a content info",
       [] { return KLContentMediaResponse::initWithContentInfoId("5000"); },
       "/restapi/rest/1/content/content-media?content_info_id=5000&include_media_resources=true"},
      {"content media of nothing", [] { return std::make_shared<KLContentMediaResponse>(); },
       "/restapi/rest/1/content/content-media"},
      {"mark a favourite", [] { return std::make_shared<KLSetFavoriteMovieResponse>(Any(10040)); },
       "/restapi/rest/1/users/1001/movies/favorites/10040", "POST", KLOAuthParameters{{"device_uid", device}}},
      {"unmark a favourite, an id that would add a segment",
       [] { return std::make_shared<KLDeleteMovieFavoriteResponse>(Any("1/../2")); },
       "/restapi/rest/1/users/1001/movies/favorites/1%2F..%2F2", "DELETE", KLOAuthParameters{{"device_uid", device}}},
      {"favourite products", [] { return std::make_shared<KLUserFavouriteContentResponse>(); },
       "/restapi/rest/1/users/1001/favorite-products"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto request = c.make();
    EXPECT_EQ(request->requestUrl(), c.url);
    EXPECT_EQ(request->requestType(), c.method);
    // The absence of parameters is compared as well: nullopt is not equal to an empty parameter
    // set.
    EXPECT_EQ(request->requestParameters(), c.parameters);
  }
}

// Expected values come from the simulator's catalogue instead of literals, so the test keeps its
// meaning when films are added. The total counts the whole list, while movies() holds just the
// requested page.
TEST_F(FilmRequestsTest, FilmPagesCarryTheServersTotal) {
  signInProfile();
  const auto& all = FilmCatalogue::films();

  auto top = api().requestMoviesForCategory(Any(-3), 1);
  ASSERT_TRUE(top->movies());
  EXPECT_EQ(top->httpStatusCode(), 200);
  EXPECT_EQ(top->totalMoviesCount(), all.size());
  ASSERT_EQ(top->movies()->size(), 20u);
  EXPECT_EQ(top->movies()->front()->title(), FilmCatalogue::inOrder("top-rated").front()->title);

  const auto comedies = FilmCatalogue::inCategory(4);
  // Page 2 has a first film only if the category holds more than 20, and the index 20 used below
  // relies on the same condition.
  ASSERT_GT(comedies.size(), 20u);
  auto second = api().requestMoviesForCategory(Any(4), 2);
  ASSERT_TRUE(second->movies());
  EXPECT_EQ(second->totalMoviesCount(), comedies.size());
  // With 20 films to a page, page 1 covers indexes 0 to 19, so page 2 starts at index 20.
  EXPECT_EQ(second->movies()->front()->id(), Any(comedies[20]->movieId));
  EXPECT_EQ(sim_.requestsTo("MOVIES_LIST_URL").back().query, "category_id=4&page=2&page_size=20");

  // Past the last page: no films, the total still known.
  auto past = api().requestMoviesForCategory(Any(0), static_cast<std::int64_t>(all.size() / 20 + 1));
  // An empty page is a list that is present with no elements. An absent list means failure, as the
  // error body case in the next test shows.
  ASSERT_TRUE(past->movies());
  EXPECT_TRUE(past->movies()->empty());
  EXPECT_EQ(past->totalMoviesCount(), all.size());

  // The single-film call returns the film itself, so the HTTP status comes back through this
  // variable.
  long status = 0;
  auto info = api().requestMovieInfoForId(Any(all[5].movieId), status);
  ASSERT_TRUE(info);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(info->title(), all[5].title);
  EXPECT_FALSE(info->movieMediaResources().empty());
}

TEST_F(FilmRequestsTest, FilmParsersKeepWhatMapsAndLogWhatDoesNot) {
  signInProfile();
  platform::testing::LogCapture log;
  // Three elements, of which the second has an object where a title string belongs, so that one
  // cannot be mapped.
  const std::string three = R"({"list":[{"idContents":1,"title":"A"},{"idContents":2,"title":{"x":1}},)"
                            R"({"idContents":3,"title":"C"}]})";
  // A fault without everyTime() is used up by one request. That is why it is added again before
  // each call that needs it, and why the later lookup of film 99 reaches the catalogue.
  sim_.addFault("GET", "MOVIES_LIST_URL", Fault::withStatus(200, three, "application/json"));
  auto page = api().requestMoviesForCategory(Any(4), 1);
  ASSERT_TRUE(page->movies());
  // The element that fails is dropped as a whole and the others keep their order, so A and C
  // remain.
  EXPECT_EQ(titles(*page->movies()), (std::vector<std::string>{"A", "C"}));
  // The injected body carries no total, and the count then reads 0 instead of falling back to the
  // two films that were mapped.
  EXPECT_EQ(page->totalMoviesCount(), 0u);
  EXPECT_EQ(log.count("Type mismatch for property 'title'"), 1u);

  // An error body: logged, no films, the request and its status still come back.
  sim_.addFault("GET", "MOVIES_LIST_URL", Fault::withErrorBody(404, 6, "Not found", "No such list"));
  auto failed = api().requestMoviesForCategory(Any(-1), 1);
  EXPECT_FALSE(failed->movies());
  EXPECT_EQ(failed->httpStatusCode(), 404);
  ASSERT_TRUE(failed->error());
  EXPECT_EQ(failed->error()->code(), 6);
  EXPECT_EQ(log.count("Failed to process movies response!"), 1u);

  // One film needs exactly one element.
  sim_.addFault("GET", "MOVIES_LIST_URL", Fault::withStatus(200, three, "application/json"));
  long status = 0;
  // The answer arrives with status 200, yet the call returns no film because the list does not
  // hold exactly one. Callers must therefore check the result and not the status alone.
  EXPECT_FALSE(api().requestMovieInfoForId(Any(1), status));
  EXPECT_EQ(status, 200);
  EXPECT_EQ(log.count("Failed to process movie response!"), 1u);
  EXPECT_FALSE(api().requestMovieInfoForId(Any(99), status));  // unknown: an empty list
  // The log capture spans the whole test, so this count includes the failure above: one for too
  // many elements, one for an empty list.
  EXPECT_EQ(log.count("Failed to process movie response!"), 2u);

  // The films request is sent without a session too; its status is 0 when nothing answered.
  sim_.addFault("GET", "MOVIES_LIST_URL", Fault::closedConnection().everyTime());
  EXPECT_FALSE(api().requestMovieInfoForId(Any(1), status));
  // The variable held 200 after the first lookup, so reading 0 shows that it is overwritten when
  // no answer arrives.
  EXPECT_EQ(status, 0);
}

// Covers both ways of asking for content infos, by ids and by order, and both ways of asking for
// content media, by content info and by media ids.
TEST_F(FilmRequestsTest, ContentByIdsAndByOrder) {
  signInProfile();
  auto byIds = api().requestContentInfoWithContentInfoIds({"5020", "5003", "5100", "99999"}, Array{Any("sub-film")});
  ASSERT_TRUE(byIds);
  EXPECT_FALSE(byIds->error());
  const auto seen = sim_.requestsTo("CONTENT_INFO_URL");
  ASSERT_EQ(seen.size(), 1u);
  // The unknown id 99999 is sent along with the others. It is then simply missing from the items
  // below, and no error is set for it.
  EXPECT_EQ(seen[0].query, "content_info_id_list=5003,5020,5100,99999&include_details=true&subscription_id_list=sub-film");
  ASSERT_TRUE(byIds->contentInfoItems());
  std::vector<std::string> ids;
  for (const auto& info : *byIds->contentInfoItems()) ids.push_back(info->contentInfoId().value_or(""));
  EXPECT_EQ(ids, (std::vector<std::string>{"5003", "5020", "5100"}));
  const auto* film = FilmCatalogue::filmByContentInfoId("5003");
  EXPECT_EQ((*byIds->contentInfoItems())[0]->title(), film->title);
  EXPECT_EQ((*byIds->contentInfoItems())[0]->director(), film->director);

  auto watched = api().requestContentInfoWithOrderType(KLContentInfoResponse::MostWatched, Array{}, Any(2), Any(10));
  ASSERT_TRUE(watched && watched->contentInfoItems());
  ASSERT_EQ(watched->contentInfoItems()->size(), 10u);
  // Page 2 with 10 items to a page starts at index 10 of the whole order.
  EXPECT_EQ(watched->contentInfoItems()->front()->contentInfoId(),
            FilmCatalogue::inOrder("most-watched")[10]->contentInfoId);

  auto media = api().requestContentMediaForContentInfoId("5000");
  ASSERT_TRUE(media && media->contentMediaItems());
  const auto* first = FilmCatalogue::filmByContentInfoId("5000");
  ASSERT_EQ(media->contentMediaItems()->size(), first->media.size());
  const auto& variant = media->contentMediaItems()->front();
  EXPECT_EQ(variant->contentMediaId(), first->media[0].id);
  EXPECT_EQ(variant->contentInfoId(), "5000");
  EXPECT_TRUE(variant->hasMobileResourcesInHls());
  EXPECT_EQ(variant->promoResources().size(), 2u);
  // rfind with position 0 can match only at the very start, so a result of 0 means that the source
  // begins with the base URL.
  EXPECT_EQ(variant->mediaResources().front()->src().rfind(baseUrl(), 0), 0u);  // the server's own address

  auto byMediaIds = api().requestContentMediaForPurchaseItemIds({"10011", "10000"});
  ASSERT_TRUE(byMediaIds && byMediaIds->contentMediaItems());
  // back() picks the latest request, since the lookup by content info id above was recorded under
  // the same name.
  EXPECT_EQ(sim_.requestsTo("CONTENT_MEDIA_URL").back().query,
            "content_media_id_list=10000,10011&include_media_resources=true");
  EXPECT_EQ(byMediaIds->contentMediaItems()->size(), 2u);
}

TEST_F(FilmRequestsTest, ErrorBodiesAndEmptyAnswers) {
  // Without a session nothing is sent.
  EXPECT_FALSE(api().requestContentInfoWithContentInfoIds({"5000"}, Array{}));
  EXPECT_FALSE(api().requestContentMediaForContentInfoId("5000"));
  // A marker error: if the call wrote to its error argument, code 1 would be gone. Without a
  // session it returns false and leaves the argument alone, so false does not imply that an error
  // was set.
  ErrorPtr untouched = KLError::errorWithCode(1);
  EXPECT_FALSE(api().requestSetUserFavoriteMovie(Any(10000), &untouched));
  EXPECT_EQ(untouched->code(), 1);
  // Checked before signing in, while the calls above are the only ones this test has made.
  EXPECT_TRUE(sim_.requests().empty());

  signInProfile();
  struct Case {
    const char* name;
    Fault fault;
    long errorCode;  // 0: none
    // Whether the optional list is present, not whether it has elements: {"list":[]} gives a
    // present, empty list, while a body without "list" gives none and also no error.
    bool items;
  };
  const Case cases[] = {
      {"an error body", Fault::withErrorBody(404, 6, "Not found"), 10002, false},
      {"an error body with status 200",
       Fault::withStatus(200, R"({"errors":[{"errorCode":1,"errorMessage":"x"}],"list":[]})", "application/json"),
       10002, false},
      {"no list", Fault::withStatus(200, R"({"other":[]})", "application/json"), 0, false},
      {"an empty list", Fault::withStatus(200, R"({"list":[]})", "application/json"), 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim_.addFault("GET", "CONTENT_INFO_URL", c.fault);
    auto request = api().requestContentInfoWithContentInfoIds({"5000"}, Array{});
    ASSERT_TRUE(request);
    // Both error bodies end in 10002, although they carry codes 6 and 1 themselves: the request
    // reports its own code here, not the server's.
    EXPECT_EQ(request->error() ? request->error()->code() : 0, c.errorCode);
    if (c.errorCode == 10002) {
      EXPECT_EQ(request->error()->localizedDescription(), "Could not create store categories. Invalid Response!");
    }
    EXPECT_EQ(request->contentInfoItems().has_value(), c.items);
  }

  // No answer (a refused status, a lost connection): the request comes back
  // with the failure and no list, never as an answer without media.
  for (const auto& lost : {Fault::withStatus(500), Fault::closedConnection()}) {
    // The fault has to outlast a possible second attempt by the client, so it stays active until
    // clearFaults() below removes it for the next round.
    sim_.addFault("GET", "CONTENT_MEDIA_URL", lost.everyTime());
    auto request = api().requestContentMediaForContentInfoId("5000");
    ASSERT_TRUE(request);
    EXPECT_TRUE(request->error());
    EXPECT_FALSE(request->contentMediaItems());
    sim_.clearFaults();
  }

  // A content media that does not map: the others are kept, the mapper's error reported.
  KLContentMediaResponse request;
  ErrorPtr error;
  // Returns true and still fills in error, because part of the list was usable. A set error alone
  // does not mean that parsing failed.
  EXPECT_TRUE(request.processResponse(anyFromJson(R"({"list":[{"id":"1"},{"id":{"x":1}},{"id":"3"}]})"), &error));
  ASSERT_TRUE(request.contentMediaItems());
  EXPECT_EQ(request.contentMediaItems()->size(), 2u);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), kKLJSONMapperErrorDomain);
}

// Follows one film through marking, listing and unmarking, then checks two failures. The steps
// depend on each other: the list holds exactly one film because of the POST and is empty again
// after the DELETE.
TEST_F(FilmRequestsTest, FavouritesRoundTrip) {
  signInProfile();
  const long long film = FilmCatalogue::films()[12].movieId;
  ErrorPtr error;
  ASSERT_TRUE(api().requestSetUserFavoriteMovie(Any(film), &error));
  EXPECT_FALSE(error);
  const auto posts = sim_.requestsTo("FAVORITE_MOVIE_URL");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].method, "POST");
  // The device id travels in the form body for the POST, but in the query string for the DELETE
  // checked further down.
  EXPECT_EQ(posts[0].formParams().count("device_uid"), 1u);

  auto favourites = api().requestMoviesForCategory(Any(-7), 1);
  ASSERT_TRUE(favourites->movies());
  ASSERT_EQ(favourites->movies()->size(), 1u);
  EXPECT_EQ(favourites->movies()->front()->id(), Any(film));
  EXPECT_EQ(favourites->totalMoviesCount(), 1u);

  ASSERT_TRUE(api().requestDeleteUserFavoriteMovie(Any(film), &error));
  EXPECT_EQ(sim_.requestsTo("FAVORITE_MOVIE_URL").back().queryParams().count("device_uid"), 1u);
  favourites = api().requestMoviesForCategory(Any(-7), 1);
  ASSERT_TRUE(favourites->movies());
  EXPECT_TRUE(favourites->movies()->empty());

  // The middleware refusing (an unknown film) is a failure, with its error.
  platform::testing::LogCapture log;
  EXPECT_FALSE(api().requestSetUserFavoriteMovie(Any(42), &error));
  ASSERT_TRUE(error);
  // The server's own code 6 reaches the caller here, unlike the content info request, which
  // replaces it with 10002.
  EXPECT_EQ(error->code(), 6);
  EXPECT_TRUE(log.contains("Failed to process setFavoriteMovie response!"));

  // No answer: error 10009.
  // Every time: a client may send again on a fresh connection once.
  sim_.addFault("DELETE", "FAVORITE_MOVIE_URL", Fault::closedConnection().everyTime());
  EXPECT_FALSE(api().requestDeleteUserFavoriteMovie(Any(film), &error));
  ASSERT_TRUE(error);
  // error still held code 6 from the refused call, so 10009 shows that it was replaced.
  EXPECT_EQ(error->code(), 10009);
  EXPECT_EQ(error->localizedDescription(), "No data available!");
  EXPECT_TRUE(log.contains("Failed to process deleteMovieFavorite response!"));
  // The error argument is optional: with nullptr the failure is reported through the return value
  // alone. The fault above is still active, so this call gets no answer either.
  EXPECT_FALSE(api().requestDeleteUserFavoriteMovie(Any(film), nullptr));
}

// Feeds parsed JSON straight to processResponse(), so it needs neither the fixture nor a session.
TEST(FavouriteProductsParser, ListsIdsAsGiven) {
  struct Case {
    const char* name;
    std::string answer;
    bool parsed;
    // Ids keep the type they had in the JSON, so "pg-film-5000" stays text and 7 stays a number.
    // An empty list parses successfully but leaves the ids unset, unlike the content info items,
    // which are then present and empty.
    std::optional<Array> ids;
    long errorCode;
  };
  const Case cases[] = {
      {"ids", R"({"list":["pg-film-5000",7]})", true, Array{Any("pg-film-5000"), Any(7)}, 0},
      {"an empty list", R"({"list":[]})", true, std::nullopt, 0},
      {"no list", R"({"other":1})", false, std::nullopt, 0},
      {"an error body", R"({"errors":[{"errorCode":3}]})", false, std::nullopt, 10002},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KLUserFavouriteContentResponse request;
    ErrorPtr error;
    EXPECT_EQ(request.processResponse(anyFromJson(c.answer), &error), c.parsed);
    EXPECT_EQ(request.purchaseGroupIds(), c.ids);
    // A body without "list" returns false with no error, so a caller has to look at the return
    // value as well as the error.
    EXPECT_EQ(error ? error->code() : 0, c.errorCode);
    if (error) {
      EXPECT_EQ(error->localizedDescription(), "Could not process user favourite products. Invalid Response!");
    }
  }
}

}  // namespace
}  // namespace lumidor
