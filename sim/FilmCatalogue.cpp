/*
 * Generates a fixed list of films from a constant seed, once, on first use, and answers lookups,
 * orderings and JSON records from it. The films do not change afterwards, so the queries hand out
 * pointers into that list and take no lock. A film is known by a movie id, a content info id and
 * the ids of its media variants, each with its own lookup. The JSON builders leave "{server}" in
 * addresses as a placeholder and rely on a film's first variant being there. Favourites do change
 * at run time; they are kept per profile under a mutex.
 */
#include "sim/FilmCatalogue.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace lumidor::sim {
namespace {

using nlohmann::json;

// Must not exceed the 400 adjective-noun titles (20 x 20), because film i takes titles[i].
constexpr int kFilmCount = 320;
constexpr long long kFirstMediaId = 10000;
constexpr int kFirstContentInfoId = 5000;

// A small linear congruential generator: the catalogue must be the same on
// every run and every platform, which std's distributions do not promise.
class Sequence {
 public:
  // Each draw advances the state, so a draw added, dropped or moved in generate() changes the
  // values that come after it.
  explicit Sequence(std::uint64_t seed) : state_(seed) {}
  std::uint32_t next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    // The low bits of such a generator repeat in short cycles, so only the upper 31 bits are
    // handed out.
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  // Gives 0 to n - 1. n must be above 0, which is why pick needs a list that is not empty.
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
  template <class T>
  const T& pick(const std::vector<T>& from) {
    return from[static_cast<size_t>(below(static_cast<int>(from.size())))];
  }

 private:
  std::uint64_t state_;
};

const std::vector<std::string> kAdjectives = {
    "Silent", "Last", "Broken", "Hidden", "Golden", "Midnight", "Northern", "Forgotten", "Crimson", "Distant",
    "Restless", "Burning", "Frozen", "Wild", "Quiet", "Lost", "Electric", "Shattered", "Endless", "Secret"};
const std::vector<std::string> kNouns = {
    "Harbour", "Summer", "Kingdom", "Signal", "Garden", "Frontier", "Witness", "Orchard", "Lighthouse", "Echo",
    "Voyage", "Horizon", "Winter", "Compass", "River", "Empire", "Promise", "Station", "Valley", "Crown"};
// A few titles with characters that must survive every layer.
const std::vector<std::string> kSpecialTitles = {
    "Kovačeva pot", "Salt & Pepper", "\"Don't Look Back\"", "50% Chance", "Città Aperta", "Rock 'n' Roll #9"};

const std::vector<std::string> kFirstNames = {"Ana", "Marko", "Eva", "Luka", "Maja", "Nina", "Jan", "Sara",
                                              "Tomas", "Ines", "David", "Lea", "Oskar", "Vesna", "Igor", "Mila"};
const std::vector<std::string> kSurnames = {"Horvat", "Novak", "Kranjc", "Zupan", "Berger", "Rossi", "Lindqvist",
                                            "Moreau", "Kowalski", "Fischer", "Hale", "Okafor", "Tanaka", "Silva"};
const std::vector<std::string> kCountries = {"Slovenia", "Croatia", "Austria", "Italy", "France",
                                             "Germany", "United Kingdom", "USA", "Sweden", "Japan"};

const std::vector<FilmCategory> kCategories = {
    {1, "Action"},   {2, "Adventure"}, {3, "Animation"}, {4, "Comedy"},  {5, "Crime"},
    {6, "Documentary"}, {7, "Drama"},  {8, "Family"},    {9, "Fantasy"}, {10, "Horror"},
    {11, "Romance"}, {12, "Sci-Fi"},   {13, "Thriller"}};

const std::vector<double> kPrices = {1.99, 2.99, 3.49, 3.99, 4.99};

std::string person(Sequence& s) { return s.pick(kFirstNames) + " " + s.pick(kSurnames); }

// The order of the tests decides: a film in both Horror (10) and Family (8) gets 18. Animation (3)
// and Family otherwise give 0 or 6. The numbers are ids from kCategories and must follow any
// change there.
int ageRatingFor(const std::vector<int>& categories, Sequence& s) {
  auto has = [&](int id) { return std::find(categories.begin(), categories.end(), id) != categories.end(); };
  if (has(10)) return 18;
  if (has(3) || has(8)) return s.below(2) ? 6 : 0;
  // Repeated values are weights: 12 and 15 come up twice as often as 0 or 18.
  static const std::vector<int> ratings = {0, 12, 12, 15, 15, 18};
  return s.pick(ratings);
}

std::vector<Film> generate() {
  Sequence s(0x1d0fe11aULL);
  // Every adjective-noun pair once, shuffled, so titles never repeat.
  std::vector<std::string> titles;
  for (const auto& a : kAdjectives) {
    for (const auto& n : kNouns) titles.push_back("The " + a + " " + n);
  }
  // A Fisher-Yates shuffle from the end: slot i - 1 is swapped with a slot from 0 to i - 1, so a
  // title may also stay where it is.
  for (size_t i = titles.size(); i > 1; --i) std::swap(titles[i - 1], titles[static_cast<size_t>(s.below(static_cast<int>(i)))]);

  std::vector<Film> films;
  films.reserve(kFilmCount);
  for (int i = 0; i < kFilmCount; ++i) {
    Film f;
    f.contentInfoId = std::to_string(kFirstContentInfoId + i);
    // Films 7, 60, 113, 166, 219 and 272 match, and i / 53 runs from 0 to 5 over them, so each of
    // the six special titles is used once.
    f.title = i % 53 == 7 ? kSpecialTitles[static_cast<size_t>(i / 53) % kSpecialTitles.size()]
                          : titles[static_cast<size_t>(i)];
    const int genreCount = 1 + s.below(2);
    // A category drawn a second time is drawn again, so two genres are two different ones.
    // categoryIds and genres are filled together and match entry by entry.
    while (static_cast<int>(f.categoryIds.size()) < genreCount) {
      const FilmCategory& c = s.pick(kCategories);
      if (std::find(f.categoryIds.begin(), f.categoryIds.end(), c.id) == f.categoryIds.end()) {
        f.categoryIds.push_back(c.id);
        f.genres.push_back(c.title);
      }
    }
    f.ageRating = ageRatingFor(f.categoryIds, s);
    f.year = 1972 + s.below(53);
    f.durationSeconds = (78 + s.below(85)) * 60 + s.below(60);
    f.trailerSeconds = 60 + s.below(120);
    f.userRating = static_cast<double>(10 + s.below(90)) / 10.0;
    f.watchCount = s.below(50000);
    f.purchaseCount = s.below(4000);
    // Films 3, 10, 17 and so on are free, and no price is drawn for them.
    f.price = i % 7 == 3 ? 0.0 : s.pick(kPrices);
    f.director = person(s);
    f.cast = person(s) + ", " + person(s) + ", " + person(s);
    f.country = s.pick(kCountries);
    const std::string about = "A story of " + f.genres.front() + " set in " + f.country + ", directed by " + f.director + ".";
    f.description = i % 5 == 0 ? about + " " + f.title + " returns." : about;

    // Ids ten apart leave room for a film's variants: film 3 has sd 10030 and, where it exists, hd
    // is one higher. movieId below repeats the sd id as a number.
    const long long firstMedia = kFirstMediaId + static_cast<long long>(i) * 10;
    FilmMedia sd{std::to_string(firstMedia), "sd", false, {"en"}, {"sl"}};
    if (s.below(3) == 0) sd.audios.push_back("sl");
    f.media.push_back(sd);
    // Every third film is sd only. The 3D mark sits on the hd variant: film 46 gets it, while film
    // 5 also fits i % 41 == 5 but has no hd variant. hd copies sd.audios, so the extra audio above
    // must be added first.
    if (i % 3 != 2) {
      FilmMedia hd{std::to_string(firstMedia + 1), "hd", i % 41 == 5, sd.audios, {"sl", "en"}};
      f.media.push_back(hd);
    }
    f.movieId = firstMedia;
    films.push_back(std::move(f));
  }
  return films;
}

json resource(const std::string& src, const std::string& protocol, const std::string& profiles, bool sign,
              long long durationMs) {
  return {{"src", src}, {"protocolStack", protocol}, {"profiles", profiles}, {"capabilities", "h264,aac"},
          {"offset", 0}, {"signOauth", sign}, {"duration", durationMs}};
}

json filmResources(const Film& film, const std::string& mediaId, bool trailer) {
  // Half a second is added to the length in whole seconds: 5400 seconds become 5400500 ms.
  const long long ms = static_cast<long long>(trailer ? film.trailerSeconds : film.durationSeconds) * 1000 + 500;
  const std::string base = "{server}/vod/" + film.contentInfoId + "/" + mediaId + (trailer ? "/trailer" : "/film");
  return json::array({resource(base + ".m3u8", "hls", "mobile-device,tablet", !trailer, ms),
                      resource(base + ".mpd", "dash", "set-top-box", !trailer, ms)});
}

}  // namespace

bool Film::hd() const {
  return std::any_of(media.begin(), media.end(), [](const FilmMedia& m) { return m.quality == "hd"; });
}

const std::vector<Film>& FilmCatalogue::films() {
  // Initialised once even when several threads arrive together, and const from then on, so
  // pointers to films and their media stay valid until the program ends.
  static const std::vector<Film> films = generate();
  return films;
}

const std::vector<FilmCategory>& FilmCatalogue::categories() { return kCategories; }

// Compares with the first variant's id only: 10030 finds film 3, but the hd id 10031 finds nothing
// here and needs filmByMediaId.
const Film* FilmCatalogue::filmByMovieId(long long movieId) {
  for (const auto& film : films()) {
    if (film.movieId == movieId) return &film;
  }
  return nullptr;
}

const Film* FilmCatalogue::filmByContentInfoId(const std::string& contentInfoId) {
  for (const auto& film : films()) {
    if (film.contentInfoId == contentInfoId) return &film;
  }
  return nullptr;
}

// `media` may be null when the caller wants just the film. Without a match it is left as it was,
// so test the returned pointer first.
const Film* FilmCatalogue::filmByMediaId(const std::string& mediaId, const FilmMedia** media) {
  for (const auto& film : films()) {
    for (const auto& m : film.media) {
      if (m.id == mediaId) {
        if (media) *media = &m;
        return &film;
      }
    }
  }
  return nullptr;
}

std::vector<const Film*> FilmCatalogue::inOrder(const std::string& orderWord) {
  std::vector<const Film*> out;
  for (const auto& film : films()) out.push_back(&film);
  // Sorts highest first, and the stable sort keeps films with equal keys in catalogue order. A
  // word that none of the tests below knows leaves the whole list in catalogue order.
  auto by = [&out](auto key) {
    std::stable_sort(out.begin(), out.end(), [&key](const Film* a, const Film* b) { return key(*a) > key(*b); });
  };
  if (orderWord == "latest") by([](const Film& f) { return f.year; });
  if (orderWord == "top-rated") by([](const Film& f) { return f.userRating; });
  if (orderWord == "most-watched") by([](const Film& f) { return f.watchCount; });
  if (orderWord == "most-purchased") by([](const Film& f) { return f.purchaseCount; });
  return out;
}

std::vector<const Film*> FilmCatalogue::inCategory(int categoryId) {
  std::vector<const Film*> out;
  for (const auto& film : films()) {
    if (std::find(film.categoryIds.begin(), film.categoryIds.end(), categoryId) != film.categoryIds.end()) {
      out.push_back(&film);
    }
  }
  return out;
}

std::vector<const Film*> FilmCatalogue::recommendedFor(long long profileId, int profileAgeRating) {
  std::vector<const Film*> out;
  const auto& all = films();
  const size_t start = static_cast<size_t>(profileId % 97);
  for (size_t k = 0; k < all.size() && out.size() < 45; ++k) {
    // The step of 7 shares no factor with the 320 films, so the walk cannot meet a film twice; a
    // film count divisible by 7 would break that. Profile 100 starts at 100 % 97 = 3 and goes on
    // to 10 and 17.
    const Film& film = all[(start + k * 7) % all.size()];
    // A profile rating of 0 means no limit. Skipped films do not count towards the 45, yet a low
    // rating may still end with fewer.
    if (profileAgeRating > 0 && film.ageRating > profileAgeRating) continue;
    out.push_back(&film);
  }
  return out;
}

json FilmCatalogue::movieInfo(const Film& film) {
  json categories = json::array();
  for (int id : film.categoryIds) categories.push_back({{"idCategory", id}});
  const std::string& first = film.media.front().id;
  return {{"idContents", film.movieId},
          {"title", film.title},
          {"description", film.description},
          // Films without a cover come as the text "null", as the middleware sends them.
          {"linkCover", film.movieId % 11 == 0 ? std::string("null")
                                               : "{server}/images/covers/" + film.contentInfoId + ".jpg"},
          {"duration", film.durationSeconds},
          {"hd", film.hd()},
          {"userRating", film.userRating},
          {"ageRating", film.ageRating},
          {"activated", 1},
          {"director", film.director},
          {"cast", film.cast},
          {"year", film.year},
          {"country", film.country},
          {"genres", film.genres},
          {"movieMediaResources", filmResources(film, first, false)},
          {"trailerMediaResources", filmResources(film, first, true)},
          {"categories", std::move(categories)},
          {"watchCount", film.watchCount},
          {"purchaseCount", film.purchaseCount},
          {"trailerDuration", film.trailerSeconds}};
}

json FilmCatalogue::contentInfo(const Film& film, bool includeDetails) {
  const std::string& first = film.media.front().id;
  // The release month is 1 + year % 9, so it stays within 1 to 9 and the fixed "-0" before it
  // holds: 2000 gives "2000-03-15". The producer is the first cast name, cut at the first comma.
  json info = {{"id", film.contentInfoId},
               {"title", film.title},
               {"poster", "{server}/images/posters/" + film.contentInfoId + ".jpg"},
               {"ageRating", film.ageRating},
               {"rating", film.userRating},
               {"ageRatingDescription", film.ageRating == 0 ? "All ages" : std::to_string(film.ageRating) + "+"},
               {"year", film.year},
               {"releaseDate", std::to_string(film.year) + "-0" + std::to_string(1 + film.year % 9) + "-15"},
               {"writer", film.director},
               {"producer", film.cast.substr(0, film.cast.find(','))},
               {"awards", film.userRating >= 8.5 ? "Festival winner" : ""},
               {"countries", film.country},
               {"imdbId", 100000 + film.movieId},
               {"metaScore", static_cast<int>(film.userRating * 10)},
               {"imdbVotes", film.watchCount * 3},
               {"duration", film.durationSeconds},
               {"movieMediaResources", filmResources(film, first, false)},
               {"trailerMediaResources", filmResources(film, first, true)}};
  if (includeDetails) {
    json details = {{"description", film.description},
                    {"genres", film.genres},
                    {"imdbRating", film.userRating}};
    // Documentaries name no actors; a few films have no critics' score.
    if (std::find(film.categoryIds.begin(), film.categoryIds.end(), 6) == film.categoryIds.end()) {
      details["actors"] = film.cast;
    }
    details["director"] = film.director;
    // Movie ids rise by 10 from 10000, so every second one divides by 4: 10020 has no score, 10010
    // has one.
    if (film.movieId % 4 != 0) details["rottenTomatoes"] = static_cast<int>(film.userRating * 9);
    info["details"] = std::move(details);
  }
  return info;
}

// `media` must be the element of film.media itself, not a copy: the trailer goes to the variant
// whose address is that of the first one, so a copy would get a null promo. Without
// includeResources the mediaResources and promo keys are absent.
json FilmCatalogue::contentMedia(const Film& film, const FilmMedia& media, bool includeResources) {
  json record = {{"id", media.id},
                 {"uid", "cm-" + media.id},
                 {"contentInfoId", film.contentInfoId},
                 {"quality", media.quality},
                 {"threeD", media.threeD},
                 {"audios", media.audios},
                 {"subtitles", media.subtitles},
                 {"isPurchased", false}};
  if (includeResources) {
    record["mediaResources"] = filmResources(film, media.id, false);
    // Only the first variant carries the trailer; the others have none.
    record["promo"] = &media == &film.media.front() ? json{{"mediaResources", filmResources(film, media.id, true)}}
                                                    : json(nullptr);
  }
  return record;
}

// New ids go to the end, so the list keeps the order of adding. False means the film was listed
// already and the list is unchanged.
bool FilmCatalogue::addFavourite(long long profileId, long long movieId) {
  std::lock_guard lock(mutex_);
  auto& list = favourites_[profileId];
  if (std::find(list.begin(), list.end(), movieId) != list.end()) return false;
  list.push_back(movieId);
  return true;
}

bool FilmCatalogue::removeFavourite(long long profileId, long long movieId) {
  std::lock_guard lock(mutex_);
  auto& list = favourites_[profileId];
  auto it = std::find(list.begin(), list.end(), movieId);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

// Returns a copy, so the caller can read it after the lock is released. find is used because
// operator[] would add an entry, which a const method cannot do; an unknown profile gets an empty
// list.
std::vector<long long> FilmCatalogue::favourites(long long profileId) const {
  std::lock_guard lock(mutex_);
  auto it = favourites_.find(profileId);
  return it == favourites_.end() ? std::vector<long long>{} : it->second;
}

}  // namespace lumidor::sim
