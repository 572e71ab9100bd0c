// The middleware answers its labels (category names, genres) in the
// language a request asks for: "sl" Slovene, anything else English.
#include "tests/sim/SimTestSupport.h"

#include <set>

namespace lumidor::sim::testing {
namespace {

using nlohmann::json;

// Checks that category names, a description and genres come back in the language named in the
// query. SetUp signs in user 1001 and keeps the token, get() asks one endpoint with it and returns
// the parsed answer, and texts() flattens an answer to a set of strings. The test repeats these
// steps for each row of its table, then compares the sets with the labels the row expects and with
// labels of the other language, which must be absent.
class AnswerLanguageTest : public SimFixture {
 protected:
  void SetUp() override {
    SimFixture::SetUp();
    marko_ = sim_.signIn(1001);
  }
  // The ASSERT macros need a void function, so a failed request is recorded with EXPECT and
  // returned as null JSON. texts() turns null into an empty set, so the caller's checks fail too
  // instead of crashing.
  json get(const std::string& key, const std::string& query) {
    auto result = send("GET", path(key, 1, 1001) + "?" + query, as(marko_), sim_.mediaType());
    EXPECT_TRUE(result);
    if (!result) return json();
    EXPECT_EQ(result->status, 200) << key << "?" << query << ": " << result->body;
    return body(result);
  }
  // Every string under `member` of the records in `list` (a "genres" list is
  // read whole).
  static std::set<std::string> texts(const json& list, const char* member) {
    std::set<std::string> out;
    for (const auto& record : list) {
      // The record is const, and operator[] on a const JSON object must not be given a missing
      // key.
      if (!record.contains(member)) continue;
      const json& value = record[member];
      if (value.is_string()) out.insert(value.get<std::string>());
      if (value.is_array()) {
        // Genres [Comedy, Drama] and [Comedy] together give {Comedy, Drama}. An item that is no
        // string throws, which fails the test.
        for (const auto& item : value) out.insert(item.get<std::string>());
      }
    }
    return out;
  }
  AccessToken marko_;
};

TEST_F(AnswerLanguageTest, CategoriesAndGenresComeInTheAskedLanguage) {
  const struct Asked {
    const char* language;
    std::set<std::string> channelCategories;  // some of them
    std::set<std::string> userCategories;
    std::string firstDescription;
    std::set<std::string> storeCategories;
    std::set<std::string> programmeGenres;
    std::set<std::string> filmGenres;
    // "Drama" is in no row's list: both languages spell it alike.
    std::set<std::string> notThere;  // the other language's
  } cases[] = {
      {"sl",
       {"Vsi programi", "Priljubljeni", "Tematski", "Mozaiki", "Otroški"},
       {"Vsi programi", "Priljubljeni"},
       "Vsi programi vaše naročnine.",
       {"Vsi filmi", "Najboljši", "Zvrsti"},
       {"Razvedrilni", "Komedija"},
       {"Komedija", "Drama"},
       {"All programmes", "Themed", "Mosaics", "All films", "Best of", "Comedy", "Entertainment"}},
      {"en",
       {"All programmes", "Favourites", "Themed", "Mosaics", "Kids"},
       {"All programmes", "Favourites"},
       "Every channel of your subscription.",
       {"All films", "Best of", "Genres"},
       {"Entertainment", "Comedy"},
       {"Comedy", "Drama"},
       {"Vsi programi", "Tematski", "Mozaiki", "Vsi filmi", "Najboljši", "Komedija", "Razvedrilni"}},
      // A language the operator does not keep gets English.
      {"de", {"All programmes", "Themed"}, {"All programmes", "Favourites"}, "Every channel of your subscription.", {"All films"}, {"Comedy"},
       {"Comedy"}, {"Vsi programi", "Komedija"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    const std::string language = std::string("language=") + c.language;
    const json categories = get("CATEGORIES_LIST_URL", language);
    const auto names = texts(categories, "name");
    // Guards the index below. A failed or empty answer ends the whole test here, so later
    // languages are not tried.
    ASSERT_FALSE(categories.empty());
    EXPECT_EQ(categories[0]["description"], c.firstDescription);
    const auto mine = texts(get("USER_CATEGORIES_LIST_URL", language), "name");
    const auto store = texts(get("STORE_CATEGORIES_URL", language)["list"], "title");
    // %2B is an escaped plus sign, giving +0100; a bare plus in a query is commonly read as a
    // space.
    const auto programmes =
        texts(get("EPG_LIST_URL", "date=2021-03-05&time_zone=%2B0100&page=1&page_size=2000&" + language)["list"],
              "genres");
    const auto films = texts(get("MOVIES_LIST_URL", "page=1&page_size=300&" + language)["list"], "genres");
    for (const auto& name : c.channelCategories) EXPECT_TRUE(names.count(name)) << name;
    // The user's own categories must match exactly, while the other sets need only contain the
    // listed labels.
    EXPECT_EQ(mine, c.userCategories);
    for (const auto& name : c.storeCategories) EXPECT_TRUE(store.count(name)) << name;
    for (const auto& genre : c.programmeGenres) EXPECT_TRUE(programmes.count(genre)) << genre;
    for (const auto& genre : c.filmGenres) EXPECT_TRUE(films.count(genre)) << genre;
    for (const auto& other : c.notThere) {
      EXPECT_FALSE(names.count(other) || mine.count(other) || store.count(other) || programmes.count(other) ||
                   films.count(other))
          << other;
    }
  }
}

}  // namespace
}  // namespace lumidor::sim::testing
