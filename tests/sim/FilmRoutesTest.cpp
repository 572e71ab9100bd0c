// The simulated middleware's films, content and favourite films.
#include "SimTestSupport.h"

#include "sim/FilmCatalogue.h"

#include <set>

namespace lumidor::sim::testing {
namespace {

using nlohmann::json;

// Checks the film catalogue's data and the routes that serve it: film pages, favourites, content
// infos and content media. The route tests sign in as profile 1001 and compare many answers with
// what FilmCatalogue itself returns, so those expectations follow the catalogue instead of a
// copied list. Paths come from URL templates, and getJson checks the status before it hands back
// the parsed body. Favourites are state that requests change, so the order of the calls matters in
// that test.
class FilmRoutesTest : public SimFixture {
 protected:
  void SetUp() override {
    SimFixture::SetUp();
    marko_ = as(sim_.signIn(1001));
  }

  // Uses EXPECT, not ASSERT, because a fatal assertion can't be used in a function that returns a
  // value. With no response at all it fails the test and returns null JSON. A refusal test passes
  // the status it expects, such as 400.
  json getJson(const std::string& pathAndQuery, int status = 200) {
    auto result = get(pathAndQuery, marko_);
    EXPECT_TRUE(result);
    if (!result) return json();
    EXPECT_EQ(result->status, status) << pathAndQuery << ": " << result->body;
    return body(result);
  }

  std::string movies() const { return path("MOVIES_LIST_URL", 1, 1001); }
  // path() leaves {movieId} in place, and its 9 characters are swapped for the number here. A
  // template without that placeholder would make replace throw std::out_of_range.
  std::string favourite(long long movieId) const {
    std::string p = path("FAVORITE_MOVIE_URL", 1, 1001);
    return p.replace(p.find("{movieId}"), 9, std::to_string(movieId));
  }

  Credentials marko_;
};

TEST(FilmCatalogueData, IsTheSameEveryTimeAndVaried) {
  const auto& films = FilmCatalogue::films();
  ASSERT_GE(films.size(), 300u);
  std::set<std::string> titles;
  std::set<int> ratings;
  size_t free = 0;
  for (const auto& film : films) {
    titles.insert(film.title);
    ratings.insert(film.ageRating);
    free += film.isFree();
    // Descriptions are plain text: the screens show them as they come.
    EXPECT_EQ(film.description.find('<'), std::string::npos) << film.title;
    EXPECT_FALSE(film.media.empty());
    // A film's number is the id of its first medium, so the two must not drift apart.
    EXPECT_EQ(film.movieId, std::stoll(film.media.front().id));
  }
  // The set drops duplicates, so equal sizes mean that no two films share a title.
  EXPECT_EQ(titles.size(), films.size());
  EXPECT_EQ(ratings, (std::set<int>{0, 6, 12, 15, 18}));
  EXPECT_GT(free, 20u);
  EXPECT_EQ(films[0].title, FilmCatalogue::films()[0].title);
  // Compares addresses, not contents: the lookup must return the element of the shared list
  // itself.
  EXPECT_EQ(FilmCatalogue::filmByContentInfoId("5000"), &films[0]);
  const FilmMedia* media = nullptr;
  // Looking up the last medium, not the first, shows that the search covers a film's whole media
  // list and reports which medium matched.
  EXPECT_EQ(FilmCatalogue::filmByMediaId(films[3].media.back().id, &media), &films[3]);
  EXPECT_EQ(media, &films[3].media.back());
}

TEST_F(FilmRoutesTest, FilmPagesByCategoryAndOrder) {
  const auto& films = FilmCatalogue::films();
  struct Case {
    std::string query;
    // The whole ordered result, not one page of it; page and pageSize repeat the query's values so
    // that the test can cut the page out itself.
    std::vector<const Film*> expected;
    size_t page, pageSize;
  };
  // The first case sends no page_size and expects 20, the default. Category 99 has no films and
  // answers 200 with an empty list, not an error.
  const Case cases[] = {
      {"?page=1", FilmCatalogue::inOrder(""), 1, 20},
      {"?page=2&order_type=top-rated&page_size=20", FilmCatalogue::inOrder("top-rated"), 2, 20},
      {"?page=1&order_type=latest&page_size=5", FilmCatalogue::inOrder("latest"), 1, 5},
      {"?page=3&order_type=&page_size=20", FilmCatalogue::inOrder(""), 3, 20},
      {"?category_id=7&page=2&page_size=20", FilmCatalogue::inCategory(7), 2, 20},
      {"?category_id=99&page=1&page_size=20", {}, 1, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const json answer = getJson(movies() + c.query);
    // rowCount counts the films of all pages, not those on this one.
    EXPECT_EQ(answer["rowCount"], c.expected.size());
    std::vector<long long> ids, expected;
    for (const auto& film : answer["list"]) ids.push_back(film["idContents"]);
    // Page 2 of 20 covers indexes 20 to 39. The check against size() lets a last page be short and
    // a page past the end be empty.
    for (size_t i = (c.page - 1) * c.pageSize; i < c.expected.size() && i < c.page * c.pageSize; ++i) {
      expected.push_back(c.expected[i]->movieId);
    }
    EXPECT_EQ(ids, expected);
  }
  const json one = getJson(movies() + "?movie_id=" + std::to_string(films[9].movieId));
  ASSERT_EQ(one["list"].size(), 1u);
  EXPECT_EQ(one["list"][0]["title"], films[9].title);
  // The cover link must arrive with its {server} placeholder already filled in.
  EXPECT_EQ(one["list"][0]["linkCover"].get<std::string>().find("{server}"), std::string::npos);
  // A well-formed but unknown id gives an empty list, while a malformed one is refused below.
  EXPECT_TRUE(getJson(movies() + "?movie_id=1")["list"].empty());

  for (const char* bad : {"?movie_id=abc", "?page=0", "?page=1&order_type=best", "?category_id=x&page=1",
                          "?page=1&page_size=5000"}) {
    SCOPED_TRACE(bad);
    const json answer = getJson(movies() + bad, 400);
    EXPECT_EQ(answer["errors"][0]["errorCode"], ErrorCode::BadRequest);
  }
}

TEST_F(FilmRoutesTest, FavouritesChangeAndReadBack) {
  const auto& films = FilmCatalogue::films();
  const std::string list = path("USER_FAVORITES_MOVIES_URL", 1, 1001) + "?page=1";
  EXPECT_TRUE(getJson(list)["list"].empty());

  // Film 4 is added twice: the repeat also answers 204 but makes no second entry, so the list
  // holds two films with film 4 first.
  for (long long id : {films[4].movieId, films[2].movieId, films[4].movieId}) {
    auto added = send("POST", favourite(id), marko_, sim_.mediaType(), "device_uid=dev-1");
    ASSERT_TRUE(added);
    EXPECT_EQ(added->status, 204);
  }
  json answer = getJson(list);
  ASSERT_EQ(answer["list"].size(), 2u);
  EXPECT_EQ(answer["list"][0]["idContents"], films[4].movieId);
  EXPECT_EQ(answer["list"][1]["idContents"], films[2].movieId);
  EXPECT_EQ(answer["rowCount"], 2);

  // The device goes in the query here, whereas the POST above sends it in the form.
  auto removed = send("DELETE", favourite(films[4].movieId) + "?device_uid=dev-1", marko_, sim_.mediaType());
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->status, 204);
  answer = getJson(list);
  ASSERT_EQ(answer["list"].size(), 1u);
  EXPECT_EQ(answer["list"][0]["idContents"], films[2].movieId);

  // Another profile's favourites are its own.
  auto lana = as(sim_.signIn(1002));
  auto other = send("GET", path("USER_FAVORITES_MOVIES_URL", 1, 1002) + "?page=1", lana, sim_.mediaType());
  ASSERT_TRUE(other);
  EXPECT_TRUE(body(other)["list"].empty());

  struct Refusal {
    const char* name;
    std::string method, target, form;
    int status;
  };
  // Each case breaks one thing: a film id that doesn't exist, a form without device_uid, and a
  // path naming profile 1002 under the credentials of 1001.
  const Refusal refusals[] = {
      {"unknown film", "POST", favourite(1), "device_uid=dev-1", 404},
      {"no device", "POST", favourite(films[1].movieId), "", 400},
      {"another profile", "POST",
       path("FAVORITE_MOVIE_URL", 1, 1002).replace(path("FAVORITE_MOVIE_URL", 1, 1002).find("{movieId}"), 9,
                                                    std::to_string(films[1].movieId)),
       "device_uid=dev-1", 403},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.name);
    auto result = send(r.method, r.target, marko_, sim_.mediaType(), r.form);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, r.status);
  }
}

TEST_F(FilmRoutesTest, ContentInfosAndContentMedia) {
  const std::string infos = path("CONTENT_INFO_URL", 1, 1001);
  // The answer follows the order of the request, so 5003 comes before 5001, and the unknown 77 is
  // left out without an error.
  json answer = getJson(infos + "?content_info_id_list=5003,5001,77&include_details=true&subscription_id_list=sub-film");
  ASSERT_EQ(answer["list"].size(), 2u);
  EXPECT_EQ(answer["list"][0]["id"], "5003");
  EXPECT_TRUE(answer["list"][0].contains("details"));
  EXPECT_FALSE(getJson(infos + "?content_info_id_list=5003")["list"][0].contains("details"));

  answer = getJson(infos + "?order_type=most-purchased&page=2&page_size=3&include_details=true&language=en");
  ASSERT_EQ(answer["list"].size(), 3u);
  // Page 2 with 3 to a page starts at index (2 - 1) * 3 = 3.
  EXPECT_EQ(answer["list"][0]["id"], FilmCatalogue::inOrder("most-purchased")[3]->contentInfoId);

  const std::string media = path("CONTENT_MEDIA_URL", 1, 1001);
  const Film& film = FilmCatalogue::films()[0];
  answer = getJson(media + "?content_info_id=5000&include_media_resources=true");
  ASSERT_EQ(answer["list"].size(), film.media.size());
  EXPECT_EQ(answer["list"][0]["contentInfoId"], "5000");
  EXPECT_FALSE(answer["list"][0]["mediaResources"].empty());
  EXPECT_TRUE(answer["list"][0]["promo"].is_object());
  // Only the first medium is expected to carry a promo; the film may have just one, so the second
  // is checked only if present.
  if (film.media.size() > 1) {
    EXPECT_TRUE(answer["list"][1]["promo"].is_null());
  }

  answer = getJson(media + "?content_media_id_list=" + film.media[0].id + ",1&include_media_resources=false");
  ASSERT_EQ(answer["list"].size(), 1u);
  EXPECT_FALSE(answer["list"][0].contains("mediaResources"));

  // Refused are an empty entry inside an id list, a request that selects nothing, an unknown order
  // and an id that isn't a number.
  for (const std::string& bad : {infos + "?content_info_id_list=1,,2", infos + "?include_details=true",
                                 infos + "?order_type=oldest", media + "", media + "?content_info_id=x"}) {
    SCOPED_TRACE(bad);
    // The check is the 400 inside getJson; the body isn't needed.
    getJson(bad, 400);
  }
}

}  // namespace
}  // namespace lumidor::sim::testing
